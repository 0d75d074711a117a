#include "app/layout.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/control_ids.h"
#include "backup/versions.h"

namespace fl {
namespace {

using K = ControlKind;
namespace I = ids;

constexpr int kBackupGroupHeight = 229;

// Group boxes come after the controls on them, so that they lie below them in the
// window order and the select-all boxes on their top edges stay visible.
constexpr LayoutRow kRowsBeforeVersions[] = {
    // Delphi file associations
    {I::CheckListBoxFile, K::CheckList, I::GroupBoxFile, 8, 16, 201, 181, u"", false, 0},
    {I::CheckBoxAllFile, K::CheckBox, I::GroupBoxFile, 168, -2, 48, 17, u"全选", false, 0},

    // Green options
    {I::CheckBoxGreenAndroid, K::CheckBox, I::GroupBoxOption, 12, 16, 133, 17, u"绿化Android环境",
     false, 0},
    {I::CheckBoxHelp, K::CheckBox, I::GroupBoxOption, 12, 16, 129, 17, u"绿化帮助文档", true, 0},
    {I::Label2, K::Label, I::GroupBoxOption, 12, 32, 240, 13,
     u"(需要安装Microsoft Windows Document Explorer)", true, 0},
    {I::CheckBoxExportIDEFixPack, K::CheckBox, I::GroupBoxOption, 12, 44, 133, 17,
     u"加载 IDEFixPack 插件", false, 0},
    {I::CheckBoxExportCompiler, K::CheckBox, I::GroupBoxOption, 12, 72, 181, 17,
     u"加载 Compiler Speed Pack 插件", false, 0},
    {I::CheckBoxCreateLink, K::CheckBox, I::GroupBoxOption, 12, 100, 141, 17, u"在桌面生成快捷方式",
     false, 0},
    {I::CheckBoxBDE, K::CheckBox, I::GroupBoxOption, 140, 108, 101, 17, u"绿化 BDE", true, 0},
    {I::CheckBoxGreenCB, K::CheckBox, I::GroupBoxOption, 140, 128, 133, 17, u"绿化 C++Builder",
     true, 0},
    {I::Label3, K::Label, I::GroupBoxOption, 12, 135, 40, 13, u"注册人:", false, 0},
    {I::EditRegOwner, K::Edit, I::GroupBoxOption, 56, 132, 73, 21, u"", false, 0},
    {I::Label4, K::Label, I::GroupBoxOption, 140, 135, 52, 13, u"注册机构:", false, 0},
    {I::EditRegCompany, K::Edit, I::GroupBoxOption, 196, 132, 73, 21, u"", false, 0},
    {I::Label1, K::Label, I::GroupBoxOption, 12, 160, 80, 13, u"绿化/卸载方式:", false, 0},
    {I::ComboBoxType, K::ComboBox, I::GroupBoxOption, 101, 157, 168, 21, u"", false, 0},
    // The note below the options: the program's name, version and what it is for.
    {I::Label6, K::Label, I::GroupBoxOption, 12, 184, 72, 13, kAppTitle, false, 0},
    {I::Label5, K::Label, I::GroupBoxOption, 82, 184, 63, 13, kProgramVersion, false, 0},
    {I::Label7, K::Label, I::GroupBoxOption, 151, 184, 108, 13, u"RAD Studio 11 绿化", false, 0},
    {I::CheckBoxAllOption, K::CheckBox, I::GroupBoxOption, 228, -2, 48, 17, u"全选", false, 0},

    // Android options
    {I::Label9, K::Label, I::GroupBoxAndoid, 8, 23, 46, 13, u"JDK路径:", false, 0},
    {I::EditJDKPath, K::Edit, I::GroupBoxAndoid, 62, 20, 405, 21, u"", false, 0},
    {I::ButtonJDKPath, K::Button, I::GroupBoxAndoid, 471, 18, 28, 25, u"…", false, 0},
    {I::Label10, K::Label, I::GroupBoxAndoid, 8, 50, 47, 13, u"SDK路径:", false, 0},
    {I::EditSDKPath, K::Edit, I::GroupBoxAndoid, 62, 47, 405, 21, u"", false, 0},
    {I::ButtonSDKPath, K::Button, I::GroupBoxAndoid, 471, 45, 28, 25, u"…", false, 0},
    {I::Label11, K::Label, I::GroupBoxAndoid, 8, 77, 48, 13, u"NDK路径:", false, 0},
    {I::EditNDKPath, K::Edit, I::GroupBoxAndoid, 62, 74, 405, 21, u"", false, 0},
    {I::ButtonNDKPath, K::Button, I::GroupBoxAndoid, 471, 72, 28, 25, u"…", false, 0},
    {I::LabelAndroidInfo, K::Label, I::GroupBoxAndoid, 84, 0, 82, 13, u"LabelAndroidInfo", true,
     kStyleRedText},
    {I::CheckBoxCheckAndroid, K::CheckBox, 0, 306, 221, 201, 17, u"检测Android环境是否有效(较费时)",
     false, 0},

    // C++Builder file associations
    {I::CheckListBoxFileCB, K::CheckList, I::GroupBoxFileCB, 8, 16, 201, 125, u"", false, 0},
    {I::CheckBoxAllFileCB, K::CheckBox, 0, 176, 346, 48, 17, u"全选", false, 0},

    // Backup options
    {I::CheckBoxAllBackup, K::CheckBox, 0, 462, 334, 48, 17, u"全选", false, 0},
    {I::CheckBoxBackupSystemVar, K::CheckBox, I::GroupBoxBackup, 84, -2, 117, 17,
     u"备份系统环境变量", false, 0},
};

// The version boxes of kVersions go here, in two columns, row by row.

constexpr LayoutRow kRowsAfterVersions[] = {
    // Bottom row
    {I::Label8, K::Label, 0, 48, 548, 52, 13, u"恢复选项:", false, 0},
    {I::ComboBoxRestore, K::ComboBox, 0, 104, 544, 78, 21, u"", false, 0},
    {I::ButtonGreen, K::Button, 0, 8, 575, 75, 25, u"绿化", false, 0},
    {I::ButtonUnGreen, K::Button, 0, 93, 575, 75, 25, u"卸载", false, 0},
    {I::ButtonBackup, K::Button, 0, 188, 575, 75, 25, u"备份", false, 0},
    {I::ButtonRestore, K::Button, 0, 269, 575, 75, 25, u"恢复", false, 0},
    {I::ButtonHelp, K::Button, 0, 361, 575, 75, 25, u"帮助", false, 0},
    {I::ButtonExit, K::Button, 0, 441, 575, 75, 25, u"退出", false, 0},
    {I::ProgressBar, K::ProgressBar, 0, 0, kClientHeight - 17, kClientWidth, 17, u"", false, 0},

    // The group boxes themselves
    {I::GroupBoxFile, K::GroupBox, 0, 8, 8, 220, 209, u"Delphi文件关联", false, 0},
    {I::GroupBoxOption, K::GroupBox, 0, 234, 8, 282, 209, u"绿化选项", false, 0},
    {I::GroupBoxAndoid, K::GroupBox, 0, 8, 224, 508, 106, u"Android选项", false, 0},
    {I::GroupBoxFileCB, K::GroupBox, 0, 8, 348, 220, 153, u"C++Builder文件关联", false, 0},
    {I::GroupBoxBackup, K::GroupBox, 0, 234, 336, 282, kBackupGroupHeight, u"备份选项", false, 0},
};

// The place of the i-th of the version boxes in the backup group, two to a line: lines 20
// pixels apart, the fifth line and those below it one pixel lower, as the window was
// designed; closer together when more lines must fit into the group.
LayoutRow VersionBoxRow(size_t i) {
  constexpr int kFirstTop = 19, kBoxHeight = 17, kBottomMargin = 13;
  const int lines = int((kVersionCount + 1) / 2);
  const int step =
      lines < 2 ? 20
                : std::min(20, (kBackupGroupHeight - kFirstTop - kBoxHeight - kBottomMargin) /
                                   (lines - 1));
  const int line = int(i / 2);
  const bool left = i % 2 == 0;
  return LayoutRow{kVersions[i].box_id,
                   K::CheckBox,
                   I::GroupBoxBackup,
                   left ? 12 : 144,
                   kFirstTop + step * line + (line >= 4 ? 1 : 0),
                   left ? 126 : 129,
                   kBoxHeight,
                   kVersions[i].caption,
                   false,
                   0};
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
