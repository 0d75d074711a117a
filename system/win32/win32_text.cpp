/*
 * Moves text between the program's UTF-16 strings and wide strings, and turns Windows error codes
 * into SystemError values and registry roots into key handles. The copies go unit by unit without
 * conversion, because wchar_t is 16 bits wide on Windows.
 */
#include "system/win32/win32_services.h"

#include "system/win32/win32_handles.h"

namespace fl {

std::wstring ToWide(TextView text) { return std::wstring(text.begin(), text.end()); }

Text FromWide(std::wstring_view text) { return Text(text.begin(), text.end()); }

Text FromWide(const wchar_t* text) { return text ? FromWide(std::wstring_view(text)) : Text(); }

SystemError SystemErrorFromCode(DWORD code) {
  LocalMemory buffer;
  // With ALLOCATE_BUFFER the system stores a pointer where put() points, hence the cast. A code it
  // does not know gives length 0 and falls back to the number.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  Text message;
  if (length != 0 && buffer)
    message = FromWide(std::wstring_view(static_cast<const wchar_t*>(buffer.get()), length));
  // The system ends its texts with a line break, which a message box does not need.
  while (!message.empty() &&
         (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' '))
    message.pop_back();
  if (message.empty()) message = u"System error " + ToText(code);
  return SystemError(code, message);
}

// Call it straight after the failure, before another call replaces the code.
SystemError LastSystemError() { return SystemErrorFromCode(GetLastError()); }

HKEY RootKey(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine:
      return HKEY_LOCAL_MACHINE;
    case RegRoot::CurrentUser:
      return HKEY_CURRENT_USER;
    case RegRoot::ClassesRoot:
      return HKEY_CLASSES_ROOT;
  }
  return nullptr;
}

}  // namespace fl
