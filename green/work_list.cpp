#include "green/work_list.h"

namespace fl {

namespace {

bool StartsWithBytes(const Bytes& bytes, std::initializer_list<uint8_t> mark) {
  if (bytes.size() < mark.size()) return false;
  size_t i = 0;
  for (uint8_t b : mark)
    if (bytes[i++] != b) return false;
  return true;
}

}  // namespace

void WorkList::LoadFromFile(TextView path) {
  const Bytes bytes = sv_.files.ReadFile(path);
  Text text;
  if (StartsWithBytes(bytes, {0xFF, 0xFE})) {
    encoding_ = TextEncoding::Utf16Le;
    text = DecodeUtf16(bytes, 2, false);
  } else if (StartsWithBytes(bytes, {0xFE, 0xFF})) {
    encoding_ = TextEncoding::Utf16Be;
    text = DecodeUtf16(bytes, 2, true);
  } else if (StartsWithBytes(bytes, {0xEF, 0xBB, 0xBF})) {
    encoding_ = TextEncoding::Utf8Marked;
    text = FromUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3));
  } else {
    encoding_ = TextEncoding::Ansi;
    text = sv_.env.FromAnsi(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  lines_ = SplitLines(text);
}

void WorkList::Replace(TextView pattern, TextView replacement) {
  // No pattern spans a line break, so line by line is the same as on the whole text.
  for (Text& line : lines_)
    line = ReplaceAllNoCase(line, pattern, replacement);
}

void WorkList::SaveToFile(TextView path) const {
  const Text text = JoinLinesCrLf(lines_);
  Bytes out;
  switch (encoding_) {
    case TextEncoding::Utf16Le:
      out = {0xFF, 0xFE};
      AppendUtf16(out, text, false);
      break;
    case TextEncoding::Utf16Be:
      out = {0xFE, 0xFF};
      AppendUtf16(out, text, true);
      break;
    case TextEncoding::Utf8Marked: {
      out = {0xEF, 0xBB, 0xBF};
      const std::string utf8 = ToUtf8(text);
      out.insert(out.end(), utf8.begin(), utf8.end());
      break;
    }
    case TextEncoding::Utf8:  // never loaded: a file without a mark is ANSI here
    case TextEncoding::Ansi: {
      const std::string ansi = sv_.env.ToAnsi(text);
      out.assign(ansi.begin(), ansi.end());
      break;
    }
  }
  sv_.files.WriteFile(path, out);
}

void WorkList::Clear() {
  lines_.clear();
  encoding_ = TextEncoding::Ansi;
}

}  // namespace fl
