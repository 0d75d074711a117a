#include "system/reg_text.h"

namespace fl {

void AppendEscapedRegString(Text& out, TextView text) {
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') out.push_back(u'\\');
    out.push_back(c);
  }
}

Text EscapeRegString(TextView text) {
  Text out;
  out.reserve(text.size() + 8);
  AppendEscapedRegString(out, text);
  return out;
}

Text SingleLine(TextView text) {
  Text out;
  out.reserve(text.size());
  bool in_break = false;
  for (char16_t c : text) {
    if (c < 0x20) {
      if (!in_break) out.push_back(u' ');
      in_break = true;
      continue;
    }
    in_break = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace fl
