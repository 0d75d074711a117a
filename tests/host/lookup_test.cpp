// The small enumerator tables: a row's value, and the fallback for a key without a row.
#include "system/lookup.h"

#include <gtest/gtest.h>

#include "system/text.h"
#include "tests/host/test_util.h"

namespace fl {
namespace {

enum class Colour { Red, Green, Blue, Grey };

constexpr std::pair<Colour, TextView> kColours[] = {
    {Colour::Red, u"red"},
    {Colour::Green, u"green"},
    {Colour::Blue, u"blue"},
    {Colour::Red, u"second red"},
};

TEST(Lookup, RowValueOrFallback) {
  EXPECT_TEXT(Lookup(kColours, Colour::Green, u"none"), u"green");
  EXPECT_TEXT(Lookup(kColours, Colour::Blue, u"none"), u"blue");
  EXPECT_TEXT(Lookup(kColours, Colour::Red, u"none"), u"red") << "the first row wins";
  EXPECT_TEXT(Lookup(kColours, Colour::Grey, u"none"), u"none");
  EXPECT_TEXT(Lookup(kColours, static_cast<Colour>(42), u"none"), u"none")
      << "a value outside the enumeration";
  static_assert(Lookup(kColours, Colour::Grey, u"none") == u"none");
}

}  // namespace
}  // namespace fl
