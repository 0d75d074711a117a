// Finding the next of a few characters in long UTF-16 texts. The reader and the rewrite of
// the main image look at every character of a million, nearly all of them plain; with SSE2
// (every processor Windows 8 and later run on, and every x86-64) eight are looked at at once.
#pragma once

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fl {

// What stops a scan: a character below `below` (compared unsigned; 0: none), or one that,
// with the bits of `fold` set, is one of the first `count` (at most 4) of `any`.
struct CharStops {
  char16_t below = 0;
  char16_t fold = 0;
  char16_t any[4] = {};
  unsigned count = 0;

  bool Stops(char16_t c) const {
    if (c < below) return true;
    const char16_t f = char16_t(c | fold);
    for (unsigned i = 0; i < count; ++i)
      if (f == any[i]) return true;
    return false;
  }
};

// The first position from k on, before n, where a stop stands; n when none does. One
// character at a time: the reference the vector form is tested against.
inline size_t NextStopScalar(const CharStops& s, const char16_t* p, size_t k, size_t n) {
  while (k < n && !s.Stops(p[k]))
    ++k;
  return k;
}

inline size_t NextStop(const CharStops& s, const char16_t* p, size_t k, size_t n) {
#if defined(__SSE2__)
  if (k + 8 <= n) {
    // c < below exactly when c - (below - 1), saturated at 0, is 0.
    const __m128i limit = _mm_set1_epi16(short(s.below == 0 ? 0xFFFF : s.below - 1));
    const __m128i zero = _mm_setzero_si128();
    const __m128i fold = _mm_set1_epi16(short(s.fold));
    __m128i any[4];
    for (unsigned i = 0; i < 4; ++i)
      any[i] = _mm_set1_epi16(short(i < s.count ? s.any[i] : s.any[0]));
    const bool use_below = s.below != 0;
    for (; k + 8 <= n; k += 8) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      __m128i hit = use_below ? _mm_cmpeq_epi16(_mm_subs_epu16(x, limit), zero) : zero;
      if (s.count > 0) {
        const __m128i f = _mm_or_si128(x, fold);
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(f, any[0]));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(f, any[1]));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(f, any[2]));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi16(f, any[3]));
      }
      const unsigned mask = unsigned(_mm_movemask_epi8(hit));
      if (mask != 0) return k + unsigned(std::countr_zero(mask)) / 2;
    }
  }
#endif
  return NextStopScalar(s, p, k, n);
}

// What stops a scan for pairs: a character and the one behind it that, with the bits of
// `fold` set, are first[i] and second[i] for one of the first `count` (at most 4).
struct PairStops {
  char16_t fold = 0;
  char16_t first[4] = {}, second[4] = {};
  unsigned count = 0;

  bool Stops(const char16_t* p) const {
    for (unsigned i = 0; i < count; ++i)
      if (char16_t(p[0] | fold) == first[i] && char16_t(p[1] | fold) == second[i]) return true;
    return false;
  }
};

// The first position from k on where such a pair starts and ends before n; n when none does.
inline size_t NextPairScalar(const PairStops& s, const char16_t* p, size_t k, size_t n) {
  for (; k + 1 < n; ++k)
    if (s.Stops(p + k)) return k;
  return n;
}

inline size_t NextPair(const PairStops& s, const char16_t* p, size_t k, size_t n) {
#if defined(__SSE2__)
  if (s.count > 0 && k + 9 <= n) {
    const __m128i fold = _mm_set1_epi16(short(s.fold));
    __m128i first[4], second[4];
    for (unsigned i = 0; i < 4; ++i) {
      first[i] = _mm_set1_epi16(short(s.first[i < s.count ? i : 0]));
      second[i] = _mm_set1_epi16(short(s.second[i < s.count ? i : 0]));
    }
    for (; k + 9 <= n; k += 8) {
      const __m128i x =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), fold);
      const __m128i y =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1)), fold);
      __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(x, first[0]), _mm_cmpeq_epi16(y, second[0]));
      for (unsigned i = 1; i < 4; ++i)
        hit = _mm_or_si128(
            hit, _mm_and_si128(_mm_cmpeq_epi16(x, first[i]), _mm_cmpeq_epi16(y, second[i])));
      const unsigned mask = unsigned(_mm_movemask_epi8(hit));
      if (mask != 0) return k + unsigned(std::countr_zero(mask)) / 2;
    }
  }
#endif
  return NextPairScalar(s, p, k, n);
}

}  // namespace fl
