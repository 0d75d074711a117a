// SHA-256 of a byte string: what the mark of a greened folder holds of its record, so that a
// record changed or swapped after greening is known.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "system/utf16.h"

namespace fl {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(const uint8_t* data, size_t size);
inline Sha256Digest Sha256(const Bytes& data) { return Sha256(data.data(), data.size()); }
inline Sha256Digest Sha256(std::string_view data) {
  return Sha256(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// Sixty-four lower-case hex digits.
Text Sha256Hex(const Sha256Digest& digest);

}  // namespace fl
