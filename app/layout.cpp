#include "app/layout.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/control_ids.h"
#include "system/versions.h"

namespace fl {
namespace {

using K = ControlKind;
namespace I = ids;

constexpr int kBackupGroupHeight = 229;
constexpr bool kHidden = true;

// Rows by kind. The kinds with one height throughout the window at 96 DPI take only a place
// and a width.
constexpr int kCheckBoxHeight = 17;
constexpr LayoutRow CheckBox(int id, int parent, int left, int top, int width,
                             const char16_t* caption, bool hidden = false) {
  return {id, K::CheckBox, parent, left, top, width, kCheckBoxHeight, caption, hidden, kStyleNone};
}
constexpr LayoutRow Label(int id, int parent, int left, int top, int width, const char16_t* caption,
                          bool hidden = false, unsigned style = kStyleNone) {
  return {id, K::Label, parent, left, top, width, 13, caption, hidden, style};
}
constexpr LayoutRow Edit(int id, int parent, int left, int top, int width) {
  return {id, K::Edit, parent, left, top, width, 21, u"", false, kStyleNone};
}
constexpr LayoutRow ComboBox(int id, int parent, int left, int top, int width) {
  return {id, K::ComboBox, parent, left, top, width, 21, u"", false, kStyleNone};
}
constexpr LayoutRow Button(int id, int parent, int left, int top, int width,
                           const char16_t* caption) {
  return {id, K::Button, parent, left, top, width, 25, caption, false, kStyleNone};
}
constexpr LayoutRow CheckList(int id, int parent, int left, int top, int width, int height) {
  return {id, K::CheckList, parent, left, top, width, height, u"", false, kStyleNone};
}
constexpr LayoutRow GroupBox(int id, int left, int top, int width, int height,
                             const char16_t* caption) {
  return {id, K::GroupBox, 0, left, top, width, height, caption, false, kStyleNone};
}

// Group boxes come after the controls on them, so that they lie below them in the
// window order and the select-all boxes on their top edges stay visible. The rows are in
// reading order, which is the order Tab walks: a box on a group's top edge comes before
// what the group holds.
constexpr LayoutRow kRowsBeforeVersions[] = {
    // Delphi file associations
    CheckBox(I::CheckBoxAllFile, I::GroupBoxFile, 168, -2, 48, u"全选"),
    CheckList(I::CheckListBoxFile, I::GroupBoxFile, 8, 16, 201, 181),

    // Green options
    CheckBox(I::CheckBoxAllOption, I::GroupBoxOption, 228, -2, 48, u"全选"),
    CheckBox(I::CheckBoxGreenAndroid, I::GroupBoxOption, 12, 16, 133, u"绿化Android环境"),
    CheckBox(I::CheckBoxHelp, I::GroupBoxOption, 12, 16, 129, u"绿化帮助文档", kHidden),
    Label(I::Label2, I::GroupBoxOption, 12, 32, 240,
          u"(需要安装Microsoft Windows Document Explorer)", kHidden),
    CheckBox(I::CheckBoxExportIDEFixPack, I::GroupBoxOption, 12, 44, 133, u"加载 IDEFixPack 插件"),
    CheckBox(I::CheckBoxExportCompiler, I::GroupBoxOption, 12, 72, 181,
             u"加载 Compiler Speed Pack 插件"),
    CheckBox(I::CheckBoxCreateLink, I::GroupBoxOption, 12, 100, 141, u"在桌面生成快捷方式"),
    CheckBox(I::CheckBoxBDE, I::GroupBoxOption, 140, 108, 101, u"绿化 BDE", kHidden),
    CheckBox(I::CheckBoxGreenCB, I::GroupBoxOption, 140, 128, 133, u"绿化 C++Builder", kHidden),
    Label(I::Label3, I::GroupBoxOption, 12, 135, 40, u"注册人:"),
    Edit(I::EditRegOwner, I::GroupBoxOption, 56, 132, 73),
    Label(I::Label4, I::GroupBoxOption, 140, 135, 52, u"注册机构:"),
    Edit(I::EditRegCompany, I::GroupBoxOption, 196, 132, 73),
    Label(I::Label1, I::GroupBoxOption, 12, 160, 80, u"绿化/卸载方式:"),
    ComboBox(I::ComboBoxType, I::GroupBoxOption, 101, 157, 168),
    // The note below the options: the program's name, version and what it is for.
    Label(I::Label6, I::GroupBoxOption, 12, 184, 72, kAppTitle),
    Label(I::Label5, I::GroupBoxOption, 82, 184, 63, kProgramVersion),
    Label(I::Label7, I::GroupBoxOption, 151, 184, 108, u"RAD Studio 11 绿化"),

    // Android options
    CheckBox(I::CheckBoxCheckAndroid, 0, 306, 221, 201, u"检测Android环境是否有效(较费时)"),
    Label(I::Label9, I::GroupBoxAndoid, 8, 23, 46, u"JDK路径:"),
    Edit(I::EditJDKPath, I::GroupBoxAndoid, 62, 20, 405),
    Button(I::ButtonJDKPath, I::GroupBoxAndoid, 471, 18, 28, u"…"),
    Label(I::Label10, I::GroupBoxAndoid, 8, 50, 47, u"SDK路径:"),
    Edit(I::EditSDKPath, I::GroupBoxAndoid, 62, 47, 405),
    Button(I::ButtonSDKPath, I::GroupBoxAndoid, 471, 45, 28, u"…"),
    Label(I::Label11, I::GroupBoxAndoid, 8, 77, 48, u"NDK路径:"),
    Edit(I::EditNDKPath, I::GroupBoxAndoid, 62, 74, 405),
    Button(I::ButtonNDKPath, I::GroupBoxAndoid, 471, 72, 28, u"…"),
    Label(I::LabelAndroidInfo, I::GroupBoxAndoid, 84, 0, 82, u"LabelAndroidInfo", kHidden,
          kStyleRedText),

    // C++Builder file associations
    CheckBox(I::CheckBoxAllFileCB, 0, 176, 346, 48, u"全选"),
    CheckList(I::CheckListBoxFileCB, I::GroupBoxFileCB, 8, 16, 201, 125),

    // Backup options
    CheckBox(I::CheckBoxBackupSystemVar, I::GroupBoxBackup, 84, -2, 117, u"备份系统环境变量"),
    CheckBox(I::CheckBoxAllBackup, 0, 462, 334, 48, u"全选"),
};

// The version boxes of kVersions go here, in two columns, row by row.

constexpr LayoutRow kRowsAfterVersions[] = {
    // Bottom row
    Label(I::Label8, 0, 48, 548, 52, u"恢复选项:"),
    ComboBox(I::ComboBoxRestore, 0, 104, 544, 78),
    Button(I::ButtonGreen, 0, 8, 575, 75, u"绿化"),
    Button(I::ButtonUnGreen, 0, 93, 575, 75, u"卸载"),
    Button(I::ButtonBackup, 0, 188, 575, 75, u"备份"),
    Button(I::ButtonRestore, 0, 269, 575, 75, u"恢复"),
    Button(I::ButtonHelp, 0, 361, 575, 75, u"帮助"),
    Button(I::ButtonExit, 0, 441, 575, 75, u"退出"),
    {I::ProgressBar, K::ProgressBar, 0, 0, kClientHeight - 17, kClientWidth, 17, u"", false, 0},

    // The group boxes themselves
    GroupBox(I::GroupBoxFile, 8, 8, 220, 209, u"Delphi文件关联"),
    GroupBox(I::GroupBoxOption, 234, 8, 282, 209, u"绿化选项"),
    GroupBox(I::GroupBoxAndoid, 8, 224, 508, 106, u"Android选项"),
    GroupBox(I::GroupBoxFileCB, 8, 348, 220, 153, u"C++Builder文件关联"),
    GroupBox(I::GroupBoxBackup, 234, 336, 282, kBackupGroupHeight, u"备份选项"),
};

// The place of the i-th of the version boxes in the backup group, two to a line: lines 20
// pixels apart, the fifth line and those below it one pixel lower, as the window was
// designed; closer together when more lines must fit into the group.
LayoutRow VersionBoxRow(size_t i) {
  constexpr int kFirstTop = 19, kBottomMargin = 13;
  const int lines = int((kVersionCount + 1) / 2);
  const int step =
      lines < 2 ? 20
                : std::min(20, (kBackupGroupHeight - kFirstTop - kCheckBoxHeight - kBottomMargin) /
                                   (lines - 1));
  const int line = int(i / 2);
  const bool left = i % 2 == 0;
  return CheckBox(kVersions[i].box_id, I::GroupBoxBackup, left ? 12 : 144,
                  kFirstTop + step * line + (line >= 4 ? 1 : 0), left ? 126 : 129,
                  kVersions[i].caption);
}

std::vector<LayoutRow> MakeRows() {
  std::vector<LayoutRow> rows(std::begin(kRowsBeforeVersions), std::end(kRowsBeforeVersions));
  for (size_t i = 0; i < kVersionCount; ++i)
    rows.push_back(VersionBoxRow(i));
  rows.insert(rows.end(), std::begin(kRowsAfterVersions), std::end(kRowsAfterVersions));
  return rows;
}

}  // namespace

int Scaled(int value, int scale) {
  const long long product = (long long)value * scale;
  return int(product >= 0 ? (product + 48) / 96 : (product - 48) / 96);
}

int FitScale(int dpi, int frame_width, int frame_height, int area_width, int area_height) {
  int scale = dpi;
  while (scale > 1 && (Scaled(kClientWidth, scale) + frame_width > area_width ||
                       Scaled(kClientHeight, scale) + frame_height > area_height))
    --scale;
  return scale;
}

std::span<const LayoutRow> MainLayout() {
  static const std::vector<LayoutRow> rows = MakeRows();
  return rows;
}

const LayoutRow* FindLayoutRow(int id) {
  for (const LayoutRow& row : MainLayout())
    if (row.id == id) return &row;
  return nullptr;
}

void AbsolutePlace(const LayoutRow& row, int& left, int& top) {
  left = row.left;
  top = row.top;
  if (row.parent != 0) {
    const LayoutRow* group = FindLayoutRow(row.parent);
    if (group != nullptr) {
      left += group->left;
      top += group->top;
    }
  }
}

}  // namespace fl
