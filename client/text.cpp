/*
 * Validates, decodes, upper-cases and trims UTF-8 text, and parses small integers from it.
 * SkipAscii jumps over ASCII runs and NextSequence judges the one sequence after each run; the
 * checking and decoding functions alternate the two until the end. A caller that receives text in
 * pieces uses CompleteCharactersLength to keep a split character out of IsWellFormedUtf8. To
 * decode within a buffer, it first takes the size from DecodedUtf8Size, makes that much room, and
 * then calls DecodeUtf8InPlace. No function here keeps state between calls.
 */
#include "client/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "client/byte_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::text {
namespace {

// U+FFFD takes three bytes, and an ill-formed subpart is one to three bytes long, so decoding
// never shortens a text. DecodeUtf8InPlace relies on this.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

char AsciiUpper(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Index of the first byte at or after i with the high bit set, or size. Short texts, the usual
// arguments, are looked at in one or two words and no loop.
[[gnu::always_inline]] inline std::size_t SkipAscii(const char* s, std::size_t i,
                                                    std::size_t size) {
#if defined(__SSE2__)
  if (size - i > 16) {
    while (i + 64 <= size) {
      const auto* p = reinterpret_cast<const __m128i*>(s + i);
      __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                 _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
      // The OR of the four blocks has a high bit if any of the 64 bytes has one. The exact place
      // is left to the word search below, which starts again at i.
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
  }
#endif
  if (i == size) return size;
  words::Word high = 0;
  std::size_t at = 0;
  const bool ascii = words::EveryWord(s + i, size - i, [&](words::Word word, std::size_t offset) {
    high = word & words::kHighs;
    at = offset;
    return high == 0;
  });
  if (ascii) return size;
  // A loaded word holds the text's own bytes, the ones before it all ASCII; a gathered one
  // repeats some of them.
  if (size - i > 8) return i + at + words::FirstHigh(high);
  while (static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// Decodes the sequence at i (a non-ASCII lead byte) and advances i past it, or past its maximal
// ill-formed subpart. Returns false for an ill-formed sequence.
bool NextSequence(const char* s, std::size_t& i, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s);
  std::int32_t pos = 0;
  // No sequence is longer than four bytes, so the cap loses nothing and keeps the length within 32
  // bits for a text of any size.
  std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(size - i, 4));
  UChar32 c;
  // U8_NEXT sets c negative for an ill-formed sequence, overlong forms and surrogates included,
  // and still moves pos forward, so callers' loops always advance.
  U8_NEXT(bytes + i, pos, length, c);
  i += static_cast<std::size_t>(pos);
  return c >= 0;
}

}  // namespace

void AppendDecodedUtf8(std::string& out, std::string_view bytes) {
  const char* s = bytes.data();
  const std::size_t size = bytes.size();
  out.reserve(out.size() + size);
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (true) {
    i = SkipAscii(s, i, size);
    if (i == size) break;
    std::size_t start = i;
    // Well-formed sequences simply stay in the pending run; only an ill-formed one flushes it. For
    // "ab", FF, "cd" the appends are "ab", the replacement and "cd".
    if (!NextSequence(s, i, size)) {
      out.append(s + runStart, start - runStart);
      out.append(kReplacement);
      runStart = i;
    }
  }
  out.append(s + runStart, size - runStart);
}

std::string DecodeUtf8(std::string_view bytes) {
  std::string out;
  AppendDecodedUtf8(out, bytes);
  return out;
}

bool IsWellFormedUtf8(std::string_view bytes) {
  const char* s = bytes.data();
  const std::size_t size = bytes.size();
  for (std::size_t i = SkipAscii(s, 0, size); i != size; i = SkipAscii(s, i, size)) {
    if (!NextSequence(s, i, size)) return false;
  }
  return true;
}

std::size_t DecodedUtf8Size(std::string_view bytes) {
  const char* s = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t decodedSize = 0;
  for (std::size_t i = 0; i < size;) {
    const std::size_t ascii = SkipAscii(s, i, size);
    decodedSize += ascii - i;
    if ((i = ascii) == size) break;
    const std::size_t start = i;
    decodedSize += NextSequence(s, i, size) ? i - start : kReplacement.size();
  }
  return decodedSize;
}

// Needs room for decodedSize bytes at s, and decodedSize must be what DecodedUtf8Size gives for
// these same raw bytes. For FF 'a' the sizes are 2 and 4: the raw bytes move to offsets 2 and 3,
// the replacement fills 0 to 2, and 'a' lands on 3.
void DecodeUtf8InPlace(char* s, std::size_t rawSize, std::size_t decodedSize) {
  // The raw bytes move to the end and are decoded forward into their old place: each step
  // writes no more than the replacements so far have added, so it never overtakes its reading.
  const std::size_t grown = decodedSize - rawSize;
  std::memmove(s + grown, s, rawSize);
  std::size_t write = 0;
  for (std::size_t read = grown; read < decodedSize;) {
    const std::size_t ascii = SkipAscii(s, read, decodedSize);
    std::memmove(s + write, s + read, ascii - read);
    write += ascii - read;
    if ((read = ascii) == decodedSize) break;
    const std::size_t start = read;
    if (NextSequence(s, read, decodedSize)) {
      std::memmove(s + write, s + start, read - start);
      write += read - start;
    } else {
      std::memcpy(s + write, kReplacement.data(), kReplacement.size());
      write += kReplacement.size();
    }
  }
}

std::size_t CompleteCharactersLength(std::string_view bytes) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  // An unfinished sequence has at most three bytes present, so looking back three is enough. For
  // 'a' E2 82, the lead E2 is found at back 2 but needs 3 bytes, so the result is 1.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const std::uint8_t byte = s[size - back];
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// The view utf8 must not point into out, since the resize may move out's storage.
void AppendUpperInvariant(std::string& out, std::string_view utf8) {
  const std::size_t start = out.size();
  out.resize(start + utf8.size());
  if (words::WriteUpperPlainAscii(out.data() + start, utf8.data(), utf8.size())) return;
  // Drops whatever the fast attempt wrote before the full mapping starts over.
  out.resize(start);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto size = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      out.push_back(AsciiUpper(static_cast<char>(bytes[i++])));
      continue;
    }
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, i, size, c);
    // A one-to-one mapping, yet the byte length may change: U+0250 takes two bytes and its upper
    // case U+2C6F three.
    UChar32 upper = u_toupper(c);
    // Only ASCII letters become ASCII: dotless i and long s keep their form.
    if (upper < 0x80) upper = c;
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, upper);
    out.append(buffer, static_cast<std::size_t>(length));
  }
}

bool IsWhiteSpace(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

std::string_view TrimWhiteSpaceEnd(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::int32_t end = static_cast<std::int32_t>(utf8.size());
  while (end > 0) {
    std::int32_t before = end;
    UChar32 c;
    U8_PREV_OR_FFFD(bytes, 0, before, c);
    // An ill-formed byte reads as U+FFFD, which is not white space, so trimming stops there and
    // keeps it.
    if (!IsWhiteSpace(static_cast<char32_t>(c))) break;
    end = before;
  }
  return utf8.substr(0, static_cast<std::size_t>(end));
}

std::string_view TrimWhiteSpace(std::string_view utf8) {
  utf8 = TrimWhiteSpaceEnd(utf8);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto size = static_cast<std::int32_t>(utf8.size());
  std::int32_t start = 0;
  while (start < size) {
    std::int32_t next = start;
    UChar32 c;
    U8_NEXT_OR_FFFD(bytes, next, size, c);
    if (!IsWhiteSpace(static_cast<char32_t>(c))) break;
    start = next;
  }
  return utf8.substr(static_cast<std::size_t>(start));
}

std::string_view TrimLineEnds(std::string_view text) noexcept {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

namespace {

bool IsNumberSpace(char c) noexcept {
  return (c >= '\t' && c <= '\r') || c == ' ';
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view word) noexcept {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(word[i])) return false;
  }
  return true;
}

// Accepts white space, an optional sign, digits, white space and then, if allowed, NULs; anything
// left over gives nullopt. White space after a NUL is therefore refused.
std::optional<std::int32_t> ParseInt32(std::string_view text, TrailingNuls nuls) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsNumberSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Gathered in 64 bits and checked at every digit, so no run of digits overflows.
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t magnitude = 0;
  const std::size_t firstDigit = i;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i++] - '0');
    // "2147483648" is refused, but with a minus sign it equals the limit and passes. Leaving at
    // the first excess keeps the next multiplication far inside 64 bits.
    if (magnitude > limit) return std::nullopt;
  }
  // A lone sign or a blank text has no digits and is not read as zero.
  if (i == firstDigit) return std::nullopt;
  while (i < n && IsNumberSpace(text[i])) ++i;
  if (nuls == TrailingNuls::kAllowed) {
    while (i < n && text[i] == '\0') ++i;
  }
  if (i != n) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace corvane::text
