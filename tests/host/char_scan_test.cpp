// The scans that pass over several characters at a time find what the one-at-a-time scan
// finds: at every place in a text, behind every filler, up to every end.

#include <gtest/gtest.h>

#include "system/char_scan.h"
#include "system/text.h"

namespace fl {
namespace {

// Fillers that stop none of the scans below, chosen next to what stops them: the bound
// itself, letters one fold away, characters whose sign bit is set.
constexpr char16_t kFillers[] = {u'a', 14, u'D', 0x8063, 0xFFFF, u'\u4e2d'};

TEST(CharScan, FindsTheFirstStopWhereverItStands) {
  CharStops below;  // line ends
  below.below = 14;
  CharStops folded;  // letters of either case, and a '$'
  folded.fold = 0x20;
  folded.any[0] = u'c';
  folded.any[1] = u'w';
  folded.any[2] = u'$';
  folded.count = 3;
  CharStops both;  // a quote or a backslash, as they are
  both.any[0] = u'"';
  both.any[1] = u'\\';
  both.count = 2;
  both.below = 1;
  const struct {
    const CharStops* stops;
    std::vector<char16_t> hits;
  } cases[] = {
      {&below, {u'\r', u'\n', 0, u'\t'}},
      {&folded, {u'c', u'C', u'W', u'$', 0x04}},  // 0x04 | 0x20 is '$'
      {&both, {u'"', u'\\', 0}},
  };
  for (const auto& c : cases) {
    for (char16_t filler : kFillers) {
      if (c.stops->Stops(filler)) continue;  // 'D' is no stop of these; 14 none either
      for (char16_t hit : c.hits) {
        for (size_t n = 0; n <= 26; ++n) {
          for (size_t at = 0; at <= n; ++at) {
            Text text(n, filler);
            if (at < n) text[at] = hit;
            if (at + 3 < n) text[at + 3] = hit;  // a later stop changes nothing
            for (size_t from : {size_t(0), at > 0 ? at - 1 : 0, at}) {
              SCOPED_TRACE(testing::Message() << "filler " << int(filler) << " hit " << int(hit)
                                              << " n " << n << " at " << at << " from " << from);
              ASSERT_TRUE(c.stops->Stops(hit));
              EXPECT_EQ(NextStop(*c.stops, text.data(), from, n), at);
              EXPECT_EQ(NextStopScalar(*c.stops, text.data(), from, n), at);
            }
          }
        }
      }
    }
  }
}

TEST(CharScan, FindsTheFirstPairWhereverItStarts) {
  PairStops pairs;
  pairs.fold = 0x20;
  const char16_t first[] = {u'c', u'w', u'$', u'd'}, second[] = {u':', u'o', u'(', u':'};
  for (unsigned i = 0; i < 4; ++i) {
    pairs.first[i] = first[i];
    pairs.second[i] = second[i];
  }
  pairs.count = 4;
  for (char16_t filler : kFillers) {
    for (const Text& hit : {Text(u"C:"), Text(u"wO"), Text(u"$("), Text(u"d:")}) {
      for (size_t n = 0; n <= 26; ++n) {
        for (size_t at = 0; at <= n; ++at) {
          Text text(n, filler);
          // Halves of pairs before it: a first with another's second behind it.
          if (at >= 2) text[at - 2] = u'c';
          if (at >= 1) text[at - 1] = u'(';
          const bool fits = at + 2 <= n;
          if (fits) text.replace(at, 2, hit);
          if (at + 1 == n) text[at] = hit[0];  // a first at the very end stops nothing
          SCOPED_TRACE(testing::Message() << "filler " << int(filler) << " hit " << ToUtf8(hit)
                                          << " n " << n << " at " << at);
          EXPECT_EQ(NextPair(pairs, text.data(), 0, n), fits ? at : n);
          EXPECT_EQ(NextPairScalar(pairs, text.data(), 0, n), fits ? at : n);
        }
      }
    }
  }
}

}  // namespace
}  // namespace fl
