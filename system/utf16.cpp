#include "system/utf16.h"

namespace fl {

void AppendUtf16(Bytes& out, TextView text, bool big_endian) {
  size_t at = out.size();
  out.resize(at + 2 * text.size());
  for (char16_t c : text) {
    const uint8_t lo = uint8_t(c & 0xFF), hi = uint8_t(c >> 8);
    out[at++] = big_endian ? hi : lo;
    out[at++] = big_endian ? lo : hi;
  }
}

Bytes Utf16Bytes(TextView text) {
  Bytes out;
  AppendUtf16(out, text);
  return out;
}

Text DecodeUtf16(const Bytes& bytes, size_t start, bool big_endian) {
  Text text;
  if (start >= bytes.size()) return text;
  text.reserve((bytes.size() - start) / 2);
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    const uint8_t lo = big_endian ? bytes[i + 1] : bytes[i];
    const uint8_t hi = big_endian ? bytes[i] : bytes[i + 1];
    text.push_back(char16_t(lo | (hi << 8)));
  }
  return text;
}

}  // namespace fl
