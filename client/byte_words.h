#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Eight bytes of text at a time in one 64-bit word: byte i of the text is byte i of the word,
// counted from the least significant end. Each test answers whether any byte of the word has
// the property; which byte it is, beyond the first, the answer does not tell.
namespace corvane::words {

static_assert(std::endian::native == std::endian::little, "words hold their bytes low first");

using Word = std::uint64_t;

inline constexpr Word kOnes = 0x0101010101010101ULL;
inline constexpr Word kHighs = 0x8080808080808080ULL;

inline Word Load(const char* p) noexcept {
  Word word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

inline void Store(char* p, Word word) noexcept {
  std::memcpy(p, &word, sizeof word);
}

// The n bytes at p, 1 <= n <= 8, gathered into one word each byte of which is one of them, some
// of them twice: for the tests below the word stands for the text, with no padding to mask.
// Overlapping reads cover every n without a loop and without reading past the text.
inline Word Gather(const char* p, std::size_t n) noexcept {
  std::uint32_t low, high;
  if (n >= 4) {
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
  } else if (n >= 2) {
    std::uint16_t first, last;
    std::memcpy(&first, p, 2);
    std::memcpy(&last, p + n - 2, 2);
    low = high = first | std::uint32_t{last} << 16;
  } else {
    low = high = static_cast<unsigned char>(p[0]) * 0x01010101U;
  }
  return low | Word{high} << 32;
}

// Writes n bytes back to p from a gathered word that was changed byte by byte.
inline void Scatter(char* p, Word word, std::size_t n) noexcept {
  if (n >= 4) {
    const auto low = static_cast<std::uint32_t>(word);
    const auto high = static_cast<std::uint32_t>(word >> 32);
    std::memcpy(p, &low, 4);
    std::memcpy(p + n - 4, &high, 4);
  } else if (n >= 2) {
    const auto first = static_cast<std::uint16_t>(word);
    const auto last = static_cast<std::uint16_t>(word >> 16);
    std::memcpy(p, &first, 2);
    std::memcpy(p + n - 2, &last, 2);
  } else {
    p[0] = static_cast<char>(word);
  }
}

// Some byte is below limit (at most 0x80).
inline Word AnyBelow(Word word, unsigned char limit) noexcept {
  return (word - kOnes * limit) & ~word & kHighs;
}

// Some byte is below limit (at most 0x80) or outside ASCII.
inline Word AnyBelowOrHigh(Word word, unsigned char limit) noexcept {
  return ((word - kOnes * limit) | word) & kHighs;
}

inline Word AnyEqual(Word word, unsigned char c) noexcept {
  const Word x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

// Index of the first byte outside ASCII in a loaded word that has one.
inline std::size_t FirstHigh(Word word) noexcept {
  return static_cast<std::size_t>(std::countr_zero(word & kHighs)) / 8;
}

// Each ASCII small letter of an ASCII word made capital; every other byte unchanged.
inline Word UpperAscii(Word word) noexcept {
  const Word fromA = word + kOnes * (0x80 - 'a');
  const Word pastZ = word + kOnes * (0x80 - 'z' - 1);
  return word ^ ((fromA & ~pastZ & kHighs) >> 2);
}

// The one walk over a text eight bytes at a time: visit(word, at) for the words that cover the
// n bytes at p, n >= 1, in order, until visit returns false. Up to eight bytes are one gathered
// word (at 0); a longer text is loaded at 0, 8, 16, ... and at n - 8, the last word overlapping
// the one before, so that no byte past the text is read and none needs masking. True when visit
// accepted every word.
template <typename Visit>
[[gnu::always_inline]] inline bool EveryWord(const char* p, std::size_t n, Visit&& visit) {
  if (n <= 8) return visit(Gather(p, n), std::size_t{0});
  if (n <= 16) return visit(Load(p), std::size_t{0}) && visit(Load(p + n - 8), n - 8);
  for (std::size_t at = 0; at < n - 8; at += 8) {
    if (!visit(Load(p + at), at)) return false;
  }
  return visit(Load(p + n - 8), n - 8);
}

// Every byte of the n at p is ASCII.
inline bool IsAscii(const char* p, std::size_t n) noexcept {
  return n == 0 || EveryWord(p, n, [](Word word, std::size_t) { return (word & kHighs) == 0; });
}

// Writes the uppercase of the n bytes at src to dst when they are all ASCII and none is a
// control below the blank, the usual command word, in one pass; returns false for any other
// bytes, dst partly written. Such text keeps its length under the mapping.
inline bool WriteUpperPlainAscii(char* dst, const char* src, std::size_t n) noexcept {
  return n == 0 || EveryWord(src, n, [&](Word word, std::size_t at) {
           if (AnyBelowOrHigh(word, ' ')) return false;
           if (n <= 8) {
             Scatter(dst, UpperAscii(word), n);
           } else {
             Store(dst + at, UpperAscii(word));
           }
           return true;
         });
}

// Writes n bytes, 1 <= n <= 16, read as the gathered word of a text of at most 8 bytes, else as
// its first and its last eight, which overlap.
inline void WriteShort(char* p, Word first, Word last, std::size_t n) noexcept {
  if (n > 8) {
    Store(p, first);
    Store(p + n - 8, last);
  } else {
    Scatter(p, first, n);
  }
}

}  // namespace corvane::words
