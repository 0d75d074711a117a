/*
 * Chooses one output at construction and sends all texts there; without one, Write does nothing.
 * Only a console handle opened here is closed again, as an inherited one is not this object's own.
 */
#include "app/win32/console.h"

#include "system/win32/win32_services.h"

namespace fl {

ParentConsole::ParentConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    out_ = out;
    console_ = GetConsoleMode(out, &mode) != 0;
    return;
  }
  // Fails when the parent has no console, which leaves out_ null.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  out_ = out;
  owned_ = true;
  console_ = true;
}

ParentConsole::~ParentConsole() {
  if (owned_) CloseHandle(out_);
}

void ParentConsole::Write(TextView text) {
  if (out_ == nullptr) return;
  Text crlf;
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks at the source text, so an existing CR LF is not doubled while a lone LF gains its CR.
    if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r')) crlf += u'\r';
    crlf += text[i];
  }
  DWORD written = 0;
  if (console_) {
    const std::wstring wide = ToWide(crlf);
    WriteConsoleW(out_, wide.data(), DWORD(wide.size()), &written, nullptr);
  } else {
    const std::string bytes = ToUtf8(crlf);
    WriteFile(out_, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  }
}

}  // namespace fl
