// The program's own copier: the walk lists what a copy writes, as the command interpreter's
// copy and xcopy /s would, and doing it replaces what is there and names what failed.
#include <gtest/gtest.h>

#include "system/copier.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

TEST(Copier, MasksAsTheCommandInterpreterReadsThem) {
  struct Case {
    TextView name, mask;
    bool matches;
  };
  const Case cases[] = {
      {u"gds32.dll", u"*.*", true},
      {u"README", u"*.*", true},
      {u"Hack-Bold.ttf", u"*.ttf", true},
      {u"Hack-Bold.TTF", u"*.ttf", true},
      {u"OFL.txt", u"*.ttf", false},
      {u"font.ttf.bak", u"*.ttf", false},
      {u"a", u"b*.*", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandMaskMatches(c.name, c.mask), c.matches)
        << ToUtf8(c.name) << " " << ToUtf8(c.mask);
}

struct Bench {
  test::FakeFileSystem files;
  Bench() {
    files.AddFile(u"C:\\P\\Styles\\Dark.vsf", "dark");
    files.AddFile(u"C:\\P\\Styles\\FMX\\Modern.style", "modern");
    files.AddDirectory(u"C:\\P\\Styles\\Empty");
    files.AddFile(u"C:\\P\\Styles\\Deep\\er\\x.vsf", "x");
    files.AddDirectory(u"C:\\Docs");
  }
  std::vector<Text> To(const CopyList& list) {
    std::vector<Text> out;
    for (const PlannedCopy& f : list.files)
      out.push_back(f.to);
    return out;
  }
};

TEST(Copier, TheWalkListsFoldersParentsFirstAndOnlyThoseThatHoldAFile) {
  Bench b;
  const CopyList deep =
      ListCopy(b.files, {u"C:\\P", u"C:\\P\\Styles", u"C:\\Docs", u"E\\S", u"*.*", true});
  EXPECT_EQ(deep.folders,
            (std::vector<Text>{u"C:\\Docs\\E", u"C:\\Docs\\E\\S", u"C:\\Docs\\E\\S\\FMX",
                               u"C:\\Docs\\E\\S\\Deep", u"C:\\Docs\\E\\S\\Deep\\er"}));
  EXPECT_EQ(b.To(deep),
            (std::vector<Text>{u"C:\\Docs\\E\\S\\Dark.vsf", u"C:\\Docs\\E\\S\\FMX\\Modern.style",
                               u"C:\\Docs\\E\\S\\Deep\\er\\x.vsf"}));
  const CopyList flat =
      ListCopy(b.files, {u"C:\\P", u"C:\\P\\Styles", u"C:\\Docs", u"", u"*.*", false});
  EXPECT_EQ(flat.folders, std::vector<Text>{});
  EXPECT_EQ(b.To(flat), std::vector<Text>{u"C:\\Docs\\Dark.vsf"});
  // Nothing to copy from is nothing to do.
  const CopyList none =
      ListCopy(b.files, {u"C:\\P", u"C:\\P\\Fonts", u"C:\\Docs", u"", u"*.ttf", false});
  EXPECT_TRUE(none.files.empty() && none.folders.empty());
  EXPECT_EQ(DoCopy(b.files, none), std::vector<Text>{});
}

TEST(Copier, ReplacesWhatIsThereAndNamesEachFailure) {
  Bench b;
  b.files.AddFile(u"C:\\Docs\\Dark.vsf", "old");
  const CopyList flat =
      ListCopy(b.files, {u"C:\\P", u"C:\\P\\Styles", u"C:\\Docs", u"", u"*.*", false});
  EXPECT_EQ(DoCopy(b.files, flat), std::vector<Text>{});
  EXPECT_EQ(b.files.Content(u"C:\\Docs\\Dark.vsf"), "dark");

  // A folder it may not write, and a destination that is not there.
  b.files.read_only_prefixes = {u"C:\\Docs\\E\\S\\FMX"};
  const CopyList deep =
      ListCopy(b.files, {u"C:\\P", u"C:\\P\\Styles", u"C:\\Docs", u"E\\S", u"*.*", true});
  // The folder is one failure; what it would hold is not copied, the rest is.
  EXPECT_EQ(DoCopy(b.files, deep), std::vector<Text>{u"Access is denied.（C:\\Docs\\E\\S\\FMX）"});
  EXPECT_FALSE(b.files.FileExists(u"C:\\Docs\\E\\S\\FMX\\Modern.style"));
  EXPECT_EQ(b.files.Content(u"C:\\Docs\\E\\S\\Deep\\er\\x.vsf"), "x");
  const CopyList nowhere =
      ListCopy(b.files, {u"C:\\P", u"C:\\P\\Styles", u"C:\\Gone", u"", u"*.*", false});
  EXPECT_EQ(DoCopy(b.files, nowhere), std::vector<Text>{u"目标文件夹不存在：C:\\Gone"});
}

// The walk goes through no link: one on the way to the source, or among its entries (a
// folder or a file), is a refusal naming it.
TEST(Copier, TheWalkRefusesALinkNamingIt) {
  for (TextView link : {u"C:\\P\\Styles", u"C:\\P\\Styles\\FMX", u"C:\\P\\Styles\\Dark.vsf"}) {
    SCOPED_TRACE(ToUtf8(link));
    Bench b;
    b.files.MakeLink(link);
    try {
      ListCopy(b.files, {u"C:\\P", u"C:\\P\\Styles", u"C:\\Docs", u"", u"*.*", true});
      ADD_FAILURE() << "walked through a link";
    } catch (const SystemError& e) {
      EXPECT_EQ(e.Message(), u"拒绝经由“" + Text(link) +
                                 u"”：那里是一个链接（符号链接、目录联接或装入点），不会经由它写入"
                                 u"、复制、列出或删除。");
    }
    EXPECT_EQ(b.files.breaches, std::vector<Text>{});
  }
}

}  // namespace
}  // namespace fl
