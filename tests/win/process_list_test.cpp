// The list of running programs, with the paths of their executables, under Wine.
#include "system/running_programs.h"
#include "tests/win/win_support.h"

namespace fl {
namespace {

TEST(RunningPrograms, NameEachProgramByItsPathAndLeaveOutTheCaller) {
  test::TempDir dir;
  Win32FileSystem files;
  const Text folder = dir.path() + u"\\Studio 11";
  files.CreateFolder(folder + u"\\bin");
  const Text ide = folder + u"\\bin\\bds.exe";
  // The child is copied to a path of the test's choosing, so the listing can be checked against a
  // known folder and file name.
  ASSERT_TRUE(files.CopyFileTo(test::TestBinDir() + u"fl_child.exe", ide, false));

  Win32Processes processes;
  uint32_t id = 0;
  {
    test::Started started;
    ASSERT_TRUE(test::StartSleeper(ide, started));
    id = started.info.dwProcessId;
    const std::vector<RunningProgram> all = processes.RunningPrograms();
    bool own = false;
    for (const RunningProgram& p : all)
      own = own || p.id == GetCurrentProcessId();
    EXPECT_FALSE(own);
    const std::vector<RunningProgram> under =
        ProgramsUnder(all, folder, Win32Environment().WindowsFolder());
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under[0].id, id);
    EXPECT_TRUE(EqualsNoCase(under[0].image, ide)) << ToUtf8(under[0].image);
    // The file on disk is bds.exe, so the upper-case name matches only if case is ignored. A count
    // of one also needs no other bds.exe to be running.
    ASSERT_EQ(ProgramsNamed(all, u"BDS.EXE").size(), 1u);
    // The program runs from bin, so the neighbouring bin64 must give nothing.
    EXPECT_TRUE(ProgramsUnder(all, folder + u"\\bin64", u"C:\\Windows").empty());
    TerminateProcess(started.info.hProcess, 1);
    // TerminateProcess only starts the ending and returns at once; without this wait the listing
    // after the block could still hold the process.
    WaitForSingleObject(started.info.hProcess, INFINITE);
  }
  // Once it has ended it is no longer listed.
  for (const RunningProgram& p : processes.RunningPrograms())
    EXPECT_NE(p.id, id) << ToUtf8(p.image);
}

}  // namespace
}  // namespace fl
