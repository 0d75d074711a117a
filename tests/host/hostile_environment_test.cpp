// The user's environment as the unelevated side of the same account can set it (WINDIR,
// SystemRoot, ALLUSERSPROFILE, PUBLIC, PATH, PATHEXT, cmd's AutoRun), with a copy of every
// tool where it points: greening, ungreening and backing up read no path below it and
// start nothing from it, and every cmd runs with /D.
#include <gtest/gtest.h>

#include "tests/host/green_fixture.h"

namespace fl {
namespace {

using test::GreenBench;

constexpr TextView kEvil = u"C:\\evil";

// Passes everything to the fake and keeps every path it is given.
class TouchedFiles : public FileSystem {
 public:
  explicit TouchedFiles(test::FakeFileSystem& inner) : inner_(inner) {}
  bool FileExists(TextView p) override { return inner_.FileExists(Note(p)); }
  bool DirectoryExists(TextView p) override { return inner_.DirectoryExists(Note(p)); }
  Bytes ReadFile(TextView p) override { return inner_.ReadFile(Note(p)); }
  void WriteFile(TextView p, const Bytes& d) override { inner_.WriteFile(Note(p), d); }
  bool CopyFileTo(TextView f, TextView t, bool x) override {
    return inner_.CopyFileTo(Note(f), Note(t), x);
  }
  bool RemoveFile(TextView p) override { return inner_.RemoveFile(Note(p)); }
  bool MakeDirectory(TextView p) override { return inner_.MakeDirectory(Note(p)); }
  std::unique_ptr<HeldFolders> HoldFolders(TextView r, TextView f, bool c) override {
    Note(r);
    return inner_.HoldFolders(r, Note(f), c);
  }
  bool RemoveEmptyDirectory(TextView p) override { return inner_.RemoveEmptyDirectory(Note(p)); }
  bool RenameFile(TextView f, TextView t) override { return inner_.RenameFile(Note(f), Note(t)); }
  void CreateFolder(TextView p) override { inner_.CreateFolder(Note(p)); }
  void AppendFile(TextView p, const Bytes& d) override { inner_.AppendFile(Note(p), d); }
  bool FileSize(TextView p, uint64_t& s) override { return inner_.FileSize(Note(p), s); }
  PathSecurity ReadSecurity(TextView p) override { return inner_.ReadSecurity(Note(p)); }
  bool CreateFolderWithSecurity(TextView p, TextView d) override {
    return inner_.CreateFolderWithSecurity(Note(p), d);
  }
  void WriteFileWithSecurity(TextView p, const Bytes& b, TextView d) override {
    inner_.WriteFileWithSecurity(Note(p), b, d);
  }
  std::unique_ptr<HeldFile> HoldFile(TextView p, TextView d, const Bytes& c, Bytes& h) override {
    return inner_.HoldFile(Note(p), d, c, h);
  }
  std::vector<DirEntry> ListDirectory(TextView dir) override {
    return inner_.ListDirectory(Note(dir));
  }
  std::vector<Text> paths;

 private:
  TextView Note(TextView p) {
    paths.emplace_back(p);
    return p;
  }
  test::FakeFileSystem& inner_;
};

struct HostileBench {
  GreenBench b{true};
  TouchedFiles files{b.m.files};

  HostileBench() {
    test::FakeEnvironment& env = b.m.env;
    env.vars[u"WINDIR"] = Text(kEvil);
    env.vars[u"SystemRoot"] = Text(kEvil);
    env.vars[u"ALLUSERSPROFILE"] = Text(kEvil) + u"\\all";
    env.vars[u"PUBLIC"] = Text(kEvil) + u"\\public";
    env.vars[u"PATH"] = Text(kEvil) + u"\\bin;" + Text(kEvil);
    env.vars[u"PATHEXT"] = u".BAT;.CMD;.EXE";
    env.vars[u"APPDATA"] = Text(kEvil) + u"\\appdata";
    b.m.registry.SetString(RegRoot::CurrentUser, u"Software\\Microsoft\\Command Processor",
                           u"AutoRun", Text(kEvil) + u"\\autorun.bat");
    // Every tool and folder the program could take from there, ready to be found.
    for (const char16_t* f :
         {u"\\SysWOW64\\placeholder", u"\\Fonts\\placeholder", u"\\regedit.exe",
          u"\\system32\\cmd.exe", u"\\Microsoft.NET\\Framework\\v4.0.30319\\regasm.exe",
          u"\\Microsoft.NET\\Framework\\v2.0.50727\\caspol.exe", u"\\bin\\gacutil.exe",
          u"\\bin\\instsvc.exe", u"\\bin\\instreg.exe", u"\\bin\\gacutil.bat", u"\\autorun.bat",
          u"\\all\\Documents\\placeholder", u"\\public\\Documents\\placeholder"})
      b.m.files.AddFile(Text(kEvil) + f);
    // Without the program folder's own InterBase tools, they are looked for elsewhere.
    b.m.files.RemoveFile(Text(test::kRoot) + u"\\instsvc.exe");
    b.m.files.RemoveFile(Text(test::kRoot) + u"\\instreg.exe");
    b.files_seen = &files;
  }

  // What reached the machine from the environment: paths given to the file system and
  // command lines and programs started, each once.
  std::vector<Text> Reached() {
    std::vector<Text> out;
    auto add = [&out](const Text& what) {
      if (ContainsNoCase(what, kEvil) && std::find(out.begin(), out.end(), what) == out.end())
        out.push_back(what);
    };
    for (const Text& p : files.paths)
      add(p);
    for (const Text& c : b.m.processes.trace)
      add(c);
    for (const auto& s : b.m.processes.starts) {
      add(s.application);
      add(s.command_line);
    }
    return out;
  }

  // The command interpreter's lines that do not switch AutoRun off first.
  std::vector<Text> CmdWithoutD() {
    std::vector<Text> out;
    const Text cmd = Text(test::kFakeCmd) + u" ";
    for (const Text& c : b.m.processes.trace) {
      const size_t at = c.find(cmd);
      if (at != Text::npos && c.compare(at + cmd.size(), 3, u"/D ") != 0) out.push_back(c);
    }
    return out;
  }
  int CmdRuns() {
    int n = 0;
    for (const Text& c : b.m.processes.trace)
      n += ContainsNoCase(c, u"\\cmd.exe\"");
    return n;
  }
};

TEST(HostileEnvironment, NothingBelowTheUsersVariablesIsReadOrStarted) {
  struct Case {
    const char* name;
    std::function<void(HostileBench&, TMainForm&)> act;
  };
  const Case cases[] = {
      // Their copies are the program's own: neither starts a command interpreter at all.
      {"green", [](HostileBench&, TMainForm& f) { f.ButtonGreen.Click(); }},
      {"green, then ungreen",
       [](HostileBench& h, TMainForm& f) {
         f.ButtonGreen.Click();
         h.b.m.ui.answers.push_back(true);
         f.ButtonUnGreen.Click();
       }},
      // Nor does the layout copy of a version found installed: the program copies it too.
      {"green, then a backup of RAD Studio 11",
       [](HostileBench& h, TMainForm& f) {
         f.ButtonGreen.Click();
         f.CheckRAD();
         h.b.m.ui.save_answer = u"D:\\b\\x.reg";
         h.b.m.files.AddDirectory(u"D:\\b");
         f.CheckBoxBackupSystemVar.SetChecked(false);
         f.CheckBoxBackup11.SetChecked(true);
         const Text layouts = u"\\Embarcadero\\BDS\\22.0\\Default Layout.dst";
         h.b.m.files.AddFile(h.b.m.env.app_data + layouts, "mine");
         h.b.m.files.AddFile(Text(kEvil) + u"\\appdata" + layouts, "planted");
         f.ButtonBackupClick();
         EXPECT_TRUE(ContainsNoCase(h.b.m.ui.messages.back().text, u"备份")) << "ran";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileBench h;
    TMainForm& f = h.b.Start();
    EXPECT_TEXT(f.FWinDir, u"C:\\Windows");
    c.act(h, f);
    EXPECT_EQ(test::Utf8All(h.Reached()), test::Utf8All({}));
    EXPECT_EQ(test::Utf8All(h.CmdWithoutD()), test::Utf8All({}));
    EXPECT_EQ(h.CmdRuns(), 0);
    // The InterBase tools are not in the folder: not found, and said so.
    EXPECT_NE(h.b.Log().find("找不到instsvc.exe"), std::string::npos) << h.b.Log();
  }
}

}  // namespace
}  // namespace fl
