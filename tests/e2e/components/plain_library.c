/* A sample library without registration entry points, as most of the IDE's libraries. */
#include <windows.h>

__declspec(dllexport) int __stdcall Compress(int value) { return value / 2; }
