// UTF-16 text as bytes, the form of registry data and of the program's Unicode files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "system/text.h"

namespace fl {

using Bytes = std::vector<uint8_t>;

// Appends two bytes per code unit, low byte first unless big_endian.
void AppendUtf16(Bytes& out, TextView text, bool big_endian = false);
Bytes Utf16Bytes(TextView text);
// One code unit per byte pair from start on; a trailing odd byte is no character.
Text DecodeUtf16(const Bytes& bytes, size_t start = 0, bool big_endian = false);

}  // namespace fl
