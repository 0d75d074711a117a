// Libraries that are not KnownDLLs are never imported: the program lies in a folder its
// users may write, and Windows would look there first. They are loaded at run time from the
// system folder only, and every later load by name is kept to that folder as well.
#pragma once

#include <windows.h>

namespace fl {

// Makes the system folder the only place the process loads libraries from by name. Runs
// before any other code of the program (a TLS callback of the exe); true when the system
// took the setting.
bool RestrictLibrarySearch();

// The module of a system library (such as L"version.dll") loaded from the system folder,
// never from the program's folder or PATH; null when it cannot be loaded. The module stays
// loaded for the life of the process.
HMODULE SystemLibrary(const wchar_t* name);

// A function of a system library, null when the library or the function is missing.
template <typename F>
F SystemFunction(const wchar_t* library, const char* name) {
  HMODULE m = SystemLibrary(library);
  return m == nullptr ? nullptr
                      : reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

}  // namespace fl
