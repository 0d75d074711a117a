// The option panels: select-all boxes, dependencies, folder pickers and path checks.
#include <gtest/gtest.h>

#include "app/layout.h"
#include "app/main_form.h"
#include "system/folders.h"
#include "tests/host/fakes.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

using test::FakeMachine;

// Every test gets its own machine and form, so boxes toggled or edits filled in one test don't
// carry over to the next.
class Options : public ::testing::Test {
 protected:
  // The program path and the files must be in place before the form is built and FormCreate runs,
  // because the tests take the resulting box states as their starting point.
  void SetUp() override {
    m.env.exe = u"C:\\RAD\\fernlight.exe";
    // Text wraps the left operand because two string literals can't be joined with +; the first
    // round adds C:\RAD\bin\bcc32.exe.
    for (const char16_t* f : {u"\\bin\\bcc32.exe", u"\\bin\\cpp32.exe",
                              u"\\Extra\\Experts\\IDEFixPack\\CompilerSpeedPack32.dll"})
      m.files.AddFile(Text(u"C:\\RAD") + f);
    // IDEFixPack is missing, so its box ends disabled.
    form = std::make_unique<TMainForm>(m.services());
    form->FormCreate();
  }
  // Declared before form, so it is destroyed after it; the form is built on m.services() and must
  // not outlive the machine.
  FakeMachine m;
  std::unique_ptr<TMainForm> form;
};

TEST_F(Options, SelectAllBoxesSetEveryItemAndSingleItemsDoNotFeedBack) {
  TMainForm& f = *form;
  // The clicks below are counted from a ticked box, so a different start ends the test here.
  ASSERT_TRUE(f.CheckBoxAllFile.Checked());
  // Clearing item 4 leaves the box ticked, so the next click goes from ticked to clear and empties
  // the list. If the item fed back and unticked the box, that click would tick every item instead.
  f.CheckListBoxFile.SetItemChecked(4, false);
  EXPECT_TRUE(f.CheckBoxAllFile.Checked());
  f.CheckBoxAllFile.Click();
  for (size_t i = 0; i < f.CheckListBoxFile.Count(); ++i)
    EXPECT_FALSE(f.CheckListBoxFile.ItemChecked(i));
  f.CheckBoxAllFile.Click();
  for (size_t i = 0; i < f.CheckListBoxFile.Count(); ++i)
    EXPECT_TRUE(f.CheckListBoxFile.ItemChecked(i));

  f.CheckBoxAllFileCB.Click();
  for (size_t i = 0; i < f.CheckListBoxFileCB.Count(); ++i)
    EXPECT_FALSE(f.CheckListBoxFileCB.ItemChecked(i));
}

TEST_F(Options, SelectAllOptionsLeavesDisabledBoxesUnticked) {
  TMainForm& f = *form;
  EXPECT_FALSE(f.CheckBoxExportIDEFixPack.Enabled());
  EXPECT_FALSE(f.CheckBoxExportIDEFixPack.Checked());

  // The box starts ticked, so the first click clears the options and the second ticks them again;
  // the disabled box has to stay unticked through both.
  f.CheckBoxAllOption.Click();  // clear
  for (TCheckBox* b : {&f.CheckBoxHelp, &f.CheckBoxBDE, &f.CheckBoxExportIDEFixPack,
                       &f.CheckBoxExportCompiler, &f.CheckBoxCreateLink, &f.CheckBoxGreenAndroid})
    EXPECT_FALSE(b->Checked()) << b->Id();
  // The list type is spelled out because edit and button pointers have no common type that the
  // braces could deduce.
  for (Control* c :
       std::initializer_list<Control*>{&f.EditJDKPath, &f.ButtonJDKPath, &f.EditSDKPath,
                                       &f.ButtonSDKPath, &f.EditNDKPath, &f.ButtonNDKPath})
    EXPECT_FALSE(c->Enabled()) << c->Id();
  EXPECT_TRUE(f.CheckBoxCheckAndroid.Enabled());

  f.CheckBoxAllOption.Click();  // tick again
  EXPECT_FALSE(f.CheckBoxExportIDEFixPack.Checked());
  EXPECT_FALSE(f.CheckBoxHelp.Checked());  // no Document Explorer here
  EXPECT_FALSE(f.CheckBoxBDE.Checked());   // no BDE here
  EXPECT_TRUE(f.CheckBoxExportCompiler.Checked());
  EXPECT_TRUE(f.CheckBoxCreateLink.Checked());
  EXPECT_TRUE(f.CheckBoxGreenAndroid.Checked());
  EXPECT_TRUE(f.EditNDKPath.Enabled());
}

TEST_F(Options, CppBuilderBoxDrivesItsList) {
  TMainForm& f = *form;
  // SetChecked is used instead of Click, so the dependent controls must follow a change of state
  // made from code as well.
  f.CheckBoxGreenCB.SetChecked(false);
  EXPECT_FALSE(f.CheckBoxAllFileCB.Checked());
  EXPECT_FALSE(f.CheckBoxAllFileCB.Enabled());
  EXPECT_FALSE(f.CheckListBoxFileCB.Enabled());
  // A fixed bound makes the checks run six times whatever Count() returns; a loop up to Count()
  // would pass unnoticed on an empty list.
  for (size_t i = 0; i < 6; ++i)
    EXPECT_FALSE(f.CheckListBoxFileCB.ItemChecked(i));
  f.CheckBoxGreenCB.SetChecked(true);
  EXPECT_TRUE(f.CheckBoxAllFileCB.Checked());
  EXPECT_TRUE(f.CheckBoxAllFileCB.Enabled());
  EXPECT_TRUE(f.CheckListBoxFileCB.Enabled());
  for (size_t i = 0; i < 6; ++i)
    EXPECT_TRUE(f.CheckListBoxFileCB.ItemChecked(i));
}

TEST_F(Options, FolderPickersFillTheirEditsAndCancelKeepsThem) {
  TMainForm& f = *form;
  // The members are references, so each case works on the form's own controls, not on copies.
  struct Case {
    TButton& button;
    TEdit& edit;
  };
  const Case cases[] = {{f.ButtonJDKPath, f.EditJDKPath},
                        {f.ButtonSDKPath, f.EditSDKPath},
                        {f.ButtonNDKPath, f.EditNDKPath}};
  for (const Case& c : cases) {
    // A drive root already ends in a backslash and is taken as it is, while D:\jdk below gains
    // one.
    m.shell.picked_folder = u"D:\\";
    c.button.Click();
    EXPECT_TEXT(c.edit.GetText(), u"D:\\");
    m.shell.picked_folder = u"D:\\jdk";
    c.button.Click();
    EXPECT_TEXT(c.edit.GetText(), u"D:\\jdk\\");
    // An empty picked folder plays the part of a cancelled dialog, and the edit keeps the text
    // from the pick before.
    m.shell.picked_folder.clear();
    c.button.Click();
    EXPECT_TEXT(c.edit.GetText(), u"D:\\jdk\\");
  }
  // Three buttons with three clicks each give nine titles, cancelled picks included. The assertion
  // also guards the index on the next line.
  ASSERT_EQ(m.shell.picker_titles.size(), 9u);
  EXPECT_TEXT(m.shell.picker_titles[0], u"选择");
}

TEST_F(Options, MissingFoldersOnlyReachTheHiddenLabel) {
  TMainForm& f = *form;
  m.files.AddDirectory(u"D:\\tools\\jdk");
  struct Case {
    TEdit& edit;
    const char16_t* message;
  };
  const Case cases[] = {{f.EditJDKPath, u"JDK目录不存在！"},
                        {f.EditSDKPath, u"SDK目录不存在！"},
                        {f.EditNDKPath, u"NDK目录不存在！"}};
  for (const Case& c : cases) {
    // Emptied for each case, so a message left by the previous edit can't be mistaken for this
    // one's.
    f.LabelAndroidInfo.SetCaption(u"");
    c.edit.SetText(u"D:\\nowhere");
    EXPECT_TEXT(f.LabelAndroidInfo.Caption(), c.message);
    c.edit.SetText(u"D:\\tools\\jdk\\");  // valid again: the caption stays
    EXPECT_TEXT(f.LabelAndroidInfo.Caption(), c.message);
    // A valid path doesn't remove the old message, so the caption is emptied by hand; only then
    // does the check below show that an empty path writes none.
    f.LabelAndroidInfo.SetCaption(u"");
    c.edit.SetText(u"");
    EXPECT_TEXT(f.LabelAndroidInfo.Caption(), u"");
    EXPECT_FALSE(f.LabelAndroidInfo.Visible());
  }
}

TEST(Helpers, NormalizeDirPath) {
  struct Case {
    const char16_t* in;
    bool with;
    const char16_t* out;
  };
  // The first row fixes the order: blanks are trimmed before the backslash is looked for, or the
  // tab behind it would hide it. Without the flag just one backslash goes, so two become one; with
  // it, one is added only if none is there, even to a text that trims to nothing.
  const Case cases[] = {
      {u"  C:\\A\\ \t", false, u"C:\\A"},
      {u"C:\\A\\\\", false, u"C:\\A\\"},
      {u"C:\\A", false, u"C:\\A"},
      {u"C:\\A", true, u"C:\\A\\"},
      {u"C:\\A\\", true, u"C:\\A\\"},
      {u"\r\n", true, u"\\"},
      {u"", false, u""},
  };
  for (const Case& c : cases)
    EXPECT_TEXT(NormalizeDirPath(c.in, c.with), c.out) << ToUtf8(c.in);
}

TEST(Helpers, BrowseForFolderAppendsOneBackslashExceptToDriveRoots) {
  test::FakeShell shell;
  Text path = u"old";
  // A cancelled pick returns false and also empties path, so a caller that wants to keep its old
  // text has to test the result before using path.
  EXPECT_FALSE(BrowseForFolder(shell, u"t", u"", path));
  EXPECT_TEXT(path, u"");
  shell.picked_folder = u"C:\\";
  EXPECT_TRUE(BrowseForFolder(shell, u"t", u"", path));
  EXPECT_TEXT(path, u"C:\\");
  shell.picked_folder = u"C:\\Tools";
  EXPECT_TRUE(BrowseForFolder(shell, u"t", u"", path));
  EXPECT_TEXT(path, u"C:\\Tools\\");
}

TEST(Helpers, GetFileVersionText) {
  test::FakeShell shell;
  // Each 32-bit half packs two numbers, high word first: 28 and 0, then 47991 and 2819. The u
  // suffix matters, since 47991 << 16 exceeds the range of a signed int.
  shell.versions[u"a.exe"] = {VersionQuery::Ok, (28u << 16) | 0u, (47991u << 16) | 2819u};
  shell.versions[u"b.exe"] = {VersionQuery::Error, 0, 0};
  shell.versions[u"c.exe"] = {VersionQuery::NoInfo, 0, 0};
  EXPECT_TEXT(GetFileVersionText(shell, u"a.exe"), u"28.0.47991.2819");
  // A failed query reads as -1, whereas a file without version data and an unknown file both give
  // an empty text.
  EXPECT_TEXT(GetFileVersionText(shell, u"b.exe"), u"-1");
  EXPECT_TEXT(GetFileVersionText(shell, u"c.exe"), u"");
  EXPECT_TEXT(GetFileVersionText(shell, u"missing.exe"), u"");
}

// The window as laid out: every control placed, inside the client area and inside its
// group, select-all boxes on their group's top edge, and no two visible controls
// overlapping.
TEST(Layout, EveryControlIsPlacedAndNothingOverlaps) {
  FakeMachine m;
  TMainForm form(m.services());
  // Right and bottom are exclusive, being left plus width and top plus height.
  struct Rect {
    int id, l, t, r, b;
    ControlKind kind;
  };
  std::vector<Rect> visible;
  for (Control* c : form.AllControls()) {
    const LayoutRow* row = FindLayoutRow(c->Id());
    // Asserted rather than expected, because row is dereferenced from here on.
    ASSERT_NE(row, nullptr) << c->Id();
    EXPECT_EQ(row->kind, c->Kind()) << c->Id();
    int l = 0, t = 0;
    // The row's left and top count from its parent, so they are converted to client coordinates
    // before being compared with the window or with controls in other groups.
    AbsolutePlace(*row, l, t);
    EXPECT_GE(l, 0) << c->Id();
    EXPECT_GE(t, 0) << c->Id();
    EXPECT_LE(l + row->width, kClientWidth) << c->Id();
    EXPECT_LE(t + row->height, kClientHeight) << c->Id();
    // Group boxes enclose their controls and would overlap them all, and hidden controls may share
    // space with visible ones.
    if (row->kind != ControlKind::GroupBox && !row->hidden)
      visible.push_back({row->id, l, t, l + row->width, t + row->height, row->kind});
    // A control on a group lies within its sides and above its bottom edge.
    if (row->parent != 0) {
      const LayoutRow& g = *FindLayoutRow(row->parent);
      EXPECT_GE(row->left, 0) << c->Id();
      EXPECT_LE(row->left + row->width, g.width) << c->Id();
      EXPECT_LT(row->top + row->height, g.height) << c->Id();
    }
  }
  // Each control has found a row by now; equal counts also catch a row left without a control.
  EXPECT_EQ(MainLayout().size(), form.AllControls().size());
  for (size_t i = 0; i < visible.size(); ++i)
    for (size_t k = i + 1; k < visible.size(); ++k) {
      const Rect& a = visible[i];
      const Rect& b = visible[k];
      // The three pieces of the contact note touch by design; labels draw transparently.
      if (a.kind == ControlKind::Label && b.kind == ControlKind::Label) continue;
      // Strict comparisons let neighbours touch: if a ends at 100 and b starts at 100, b.l < a.r
      // is false and nothing is reported.
      const bool overlap = a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b;
      EXPECT_FALSE(overlap) << a.id << " and " << b.id;
    }
  // On the top edge of their groups.
  for (auto [box, group] : {std::pair{ids::CheckBoxAllFile, ids::GroupBoxFile},
                            {ids::CheckBoxAllOption, ids::GroupBoxOption},
                            {ids::CheckBoxCheckAndroid, ids::GroupBoxAndoid},
                            {ids::CheckBoxAllFileCB, ids::GroupBoxFileCB},
                            {ids::CheckBoxAllBackup, ids::GroupBoxBackup},
                            {ids::CheckBoxBackupSystemVar, ids::GroupBoxBackup}}) {
    int bl = 0, bt = 0;
    AbsolutePlace(*FindLayoutRow(box), bl, bt);
    // g.top is used unconverted, which relies on the groups lying directly on the form.
    const LayoutRow& g = *FindLayoutRow(group);
    // Together the two checks make the box straddle the edge: with the group at 50, a box from 42
    // to 59 passes and one starting at 51 fails.
    EXPECT_LE(bt, g.top) << box;
    EXPECT_GT(bt + FindLayoutRow(box)->height, g.top) << box;
  }
}

// The scale the window takes on a screen: its DPI when the window fits, else the largest
// smaller one at which client area and frame fit, in both directions.
TEST(Layout, FitScaleShrinksOnlyWhatDoesNotFit) {
  struct Case {
    int dpi, frame_w, frame_h, area_w, area_h, scale;
  };
  // For the 168 DPI row, scale 148 gives a height of 967 + 52 = 1019, within 1024, while 149 gives
  // 973 + 52 = 1025, so 148 is the answer.
  const Case cases[] = {
      {96, 8, 31, 1280, 1024, 96},     // fits as designed
      {144, 12, 45, 1280, 1024, 144},  // 786 x 941 + frame still fits
      {168, 14, 52, 1280, 1024, 148},  // 1097 high would not; 627 * 148 / 96 = 967
      {120, 10, 38, 1366, 728, 105},   // a 768-pixel laptop less its task bar
      {240, 20, 70, 1200, 4000, 216},  // too wide rather than too tall
      {96, 8, 31, 400, 300, 41},      {96, 8, 31, 8, 31, 1},  // never below 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " DPI in " << c.area_w << "x" << c.area_h);
    const int scale = FitScale(c.dpi, c.frame_w, c.frame_h, c.area_w, c.area_h);
    EXPECT_EQ(scale, c.scale);
    // Scale 1 is the floor and need not fit: in the last row the frame alone fills the area.
    if (scale > 1) {
      EXPECT_LE(Scaled(kClientWidth, scale) + c.frame_w, c.area_w);
      EXPECT_LE(Scaled(kClientHeight, scale) + c.frame_h, c.area_h);
    }
    // Sizes don't shrink as the scale grows, so if the next step fails in either direction, no
    // larger scale fits.
    if (scale < c.dpi) {
      EXPECT_TRUE(Scaled(kClientWidth, scale + 1) + c.frame_w > c.area_w ||
                  Scaled(kClientHeight, scale + 1) + c.frame_h > c.area_h);
    }
  }
  // Rounded as the system's MulDiv: half away from zero.
  EXPECT_EQ(Scaled(627, 150), 980);
  // 1 * 48 / 96 is exactly one half and becomes 1; its negative becomes -1, not 0.
  EXPECT_EQ(Scaled(1, 48), 1);
  EXPECT_EQ(Scaled(-1, 48), -1);
  EXPECT_EQ(Scaled(-2, 144), -3);
}

// Captions carry no mnemonic markers, so none is shown; the browse buttons read "…" and
// the note below the options names the program, with no text drawn as a link.
TEST(Layout, CaptionsBrowseButtonsAndTheNote) {
  for (const LayoutRow& row : MainLayout())
    EXPECT_EQ(TextView(row.caption).find(u'&'), TextView::npos) << row.id;
  for (int id : {ids::ButtonJDKPath, ids::ButtonSDKPath, ids::ButtonNDKPath})
    EXPECT_TEXT(FindLayoutRow(id)->caption, u"…");
  // Label7 is held to these two checks only, while the other two also have their exact text
  // compared below.
  for (int id : {ids::Label6, ids::Label5, ids::Label7}) {
    EXPECT_EQ(FindLayoutRow(id)->style, unsigned(kStyleNone)) << id;
    EXPECT_EQ(TextView(FindLayoutRow(id)->caption).find(u"群"), TextView::npos) << id;
  }
  EXPECT_TEXT(FindLayoutRow(ids::Label6)->caption, u"Fernlight");
  EXPECT_TEXT(FindLayoutRow(ids::Label5)->caption, u"1.1");
}

}  // namespace
}  // namespace fl
