#include "system/text_files.h"

namespace fl {

Bytes UnicodeTextBytes(TextView text) {
  Bytes bytes{0xFF, 0xFE};
  bytes.reserve(2 + 2 * (text.size() + 2));
  AppendUtf16(bytes, text);
  AppendUtf16(bytes, u"\r\n");
  return bytes;
}

void SaveUnicodeText(FileSystem& files, TextView path, TextView text) {
  if (text.empty()) return;
  files.WriteFile(path, UnicodeTextBytes(text));
}

Text LoadUnicodeText(FileSystem& files, TextView path) {
  const Bytes bytes = files.ReadFile(path);
  const bool marked = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  return JoinLinesCrLf(SplitLines(DecodeUtf16(bytes, marked ? 2 : 0)));
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1Fu, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0Fu, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > bytes.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = cp << 6 | (next & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

Text DecodeTextFile(const Bytes& bytes, Environment& env, TextEncoding& encoding) {
  const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    encoding = TextEncoding::Utf16Le;
    return DecodeUtf16(bytes, 2);
  }
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    encoding = TextEncoding::Utf16Be;
    return DecodeUtf16(bytes, 2, true);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF &&
      IsValidUtf8(chars.substr(3))) {
    encoding = TextEncoding::Utf8Marked;
    return FromUtf8(chars.substr(3));
  }
  if (IsValidUtf8(chars)) {
    encoding = TextEncoding::Utf8;
    return FromUtf8(chars);
  }
  encoding = TextEncoding::Ansi;
  return env.FromAnsi(chars);
}

}  // namespace fl
