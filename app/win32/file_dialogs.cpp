/*
 * Turns a request into the structure of the common dialogs, shows the one asked for and hands back
 * the path.
 */
#include "app/win32/file_dialogs.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fl {
namespace {

// "name|pattern|name|pattern" -> the NUL-separated, double-NUL-ended form of the dialogs.
std::wstring DialogFilter(TextView filter) {
  std::wstring out = ToWide(filter);
  for (wchar_t& c : out)
    if (c == L'|') c = L'\0';
  // The dialog reads pairs until it meets an empty string; without the extra NULs it would read
  // past the text.
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

DWORD FileDialogFlags(const FileDialogRequest& request, FileDialogKind kind) {
  DWORD flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY;
  if (kind == FileDialogKind::Save) {
    flags |= OFN_NOTESTFILECREATE;
    if (request.overwrite_prompt) flags |= OFN_OVERWRITEPROMPT;
  }
  return flags;
}

}  // namespace

bool ShowFileDialog(HWND owner, const FileDialogRequest& request, FileDialogKind kind, Text& path) {
  const std::wstring filter = DialogFilter(request.filter);
  const std::wstring initial = ToWide(request.initial_dir);
  // Carries the proposed name in and the chosen path out. A name that would leave no room for its
  // ending NUL is dropped, and the dialog starts without one.
  std::vector<wchar_t> buffer(32768, L'\0');
  const std::wstring name = ToWide(request.file_name);
  if (name.size() < buffer.size()) std::copy(name.begin(), name.end(), buffer.begin());
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = DWORD(buffer.size());
  ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
  ofn.Flags = FileDialogFlags(request, kind);
  const BOOL ok = kind == FileDialogKind::Save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // A dialog that fails with an error ends as a cancelled one does: empty path and false.
  path = ok ? FromWide(buffer.data()) : Text();
  return ok != FALSE;
}

}  // namespace fl
