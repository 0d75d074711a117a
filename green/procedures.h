// The green and ungreen procedures: everything a click on "绿化" or "卸载" does after the
// main window has handed over its state.
#pragma once

#include <vector>

#include "green/context.h"

namespace fl {

struct ListItem {
  Text text;  // such as ".dpr(BDS.DprFile)"
  bool checked = false;
};

// ComboBoxType's entries: the enhanced mode leaves the assembly cache alone so that
// localised .NET parts keep working; the original mode installs into it as the installer does.
enum class GreenMode { Enhanced, Original };

// The control states the green procedure reads, taken when the button is clicked.
struct GreenOptions {
  std::vector<ListItem> files;           // CheckListBoxFile
  std::vector<ListItem> files_cb;        // CheckListBoxFileCB
  bool green_cb = false;                 // CheckBoxGreenCB
  bool help = false;                     // CheckBoxHelp
  bool export_idefixpack = false;        // CheckBoxExportIDEFixPack
  bool export_compiler = false;          // CheckBoxExportCompiler
  bool create_link = false;              // CheckBoxCreateLink
  bool green_android = false;            // CheckBoxGreenAndroid
  bool check_android = false;            // CheckBoxCheckAndroid
  GreenMode mode = GreenMode::Enhanced;  // ComboBoxType
  Text reg_owner;                        // EditRegOwner
  Text reg_company;                      // EditRegCompany
  Text jdk_path, sdk_path, ndk_path;
};

// The whole green procedure. A refused run (the preconditions, the folder) gives an empty
// outcome; one that got under way ends with its message and its log.
Outcome Green(const ProcedureContext& ctx, const GreenOptions& options);
// The whole ungreen procedure; help is CheckBoxHelp. It refuses a folder without a mark of
// greening (RunRefusal::NotGreened) and, without a record it can trust, asks first
// (RunRefusal::NotConfirmed when the answer is no).
Outcome UnGreen(const ProcedureContext& ctx, bool help);

// The refusal of a folder this program did not green, naming it.
Text NotGreenedText(TextView folder);

// The combined text of the main import: the first text with its header, the others
// without, each joined by LF CR.
Text JoinRegTexts(const std::vector<const Text*>& texts);

}  // namespace fl
