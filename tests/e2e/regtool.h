// The behaviour of the registration tools' stand-ins, after the recorder has logged the call.
#pragma once

#include <windows.h>

#include <string>

// By the tool's own file name (regasm.exe, gacutil.exe, tregsvr.exe): its exit code. self is
// the tool's full path. Any other name does nothing and gives 0.
int ActAsRegistrationTool(const std::wstring& name, const std::wstring& self);
