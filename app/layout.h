// The main window's layout at 96 DPI: one row per control, places relative to the parent.
// The window binding creates every control from this table and scales it to the DPI.
#pragma once

#include <span>

#include "app/controls.h"
#include "system/program_version.h"

namespace fl {

enum LayoutStyle : unsigned {
  kStyleNone = 0,
  kStyleRedText = 4,
};

struct LayoutRow {
  int id;
  ControlKind kind;
  int parent;  // 0 = the window itself, otherwise the group box's id
  int left, top, width, height;
  const char16_t* caption;
  bool hidden;
  unsigned style;
};

constexpr int kClientWidth = 524;
constexpr int kClientHeight = 627;
constexpr int kListItemHeight = 13;
constexpr int kFontPoints = 8;
inline constexpr char16_t kFontName[] = u"Tahoma";
inline constexpr char16_t kMainCaption[] = u"Fernlight " FL_VERSION_TEXT;
inline constexpr char16_t kAppTitle[] = u"Fernlight";
inline constexpr const char16_t* kProgramVersion = kFernlightVersion;

// value * scale / 96, rounded half away from zero as the system's MulDiv does.
int Scaled(int value, int scale);
// The scale at which the main window fits an area: dpi itself when the window scaled to it
// fits, otherwise the largest smaller scale that fits (never below 1). frame_width and
// frame_height are what the border and caption add at that dpi.
int FitScale(int dpi, int frame_width, int frame_height, int area_width, int area_height);

std::span<const LayoutRow> MainLayout();
const LayoutRow* FindLayoutRow(int id);
// The place of a control relative to the window's client area.
void AbsolutePlace(const LayoutRow& row, int& left, int& top);

}  // namespace fl
