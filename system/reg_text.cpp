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

}  // namespace fl
