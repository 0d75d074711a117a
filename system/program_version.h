// The program's version, as its window and the mark of a greened folder show it.
#pragma once

namespace fl {

inline constexpr char16_t kFernlightVersion[] = u"1.1";

}  // namespace fl
