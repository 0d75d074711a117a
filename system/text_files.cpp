#include "system/text_files.h"

namespace fl {

void SaveUnicodeText(FileSystem& files, TextView path, TextView text) {
  if (text.empty()) return;
  Bytes bytes{0xFF, 0xFE};
  bytes.reserve(2 + 2 * (text.size() + 2));
  AppendUtf16(bytes, text);
  AppendUtf16(bytes, u"\r\n");
  files.WriteFile(path, bytes);
}

Text LoadUnicodeText(FileSystem& files, TextView path) {
  const Bytes bytes = files.ReadFile(path);
  const bool marked = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
  return JoinLinesCrLf(SplitLines(DecodeUtf16(bytes, marked ? 2 : 0)));
}

}  // namespace fl
