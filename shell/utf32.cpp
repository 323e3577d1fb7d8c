/*
 * Converts between UTF-8 and UTF-32 with ICU's macros; ToUtf8 goes through AppendUtf8, whose macro
 * does no checking, so each character must be a Unicode scalar value.
 */
#include "shell/utf32.h"

#include <unicode/utf8.h>

#include <cstdint>

namespace corvane::shell {

void AppendUtf8(std::string& out, char32_t character) {
  std::uint8_t bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(character));
  out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

std::string ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t character : text) AppendUtf8(out, character);
  return out;
}

std::u32string ToUtf32(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::u32string out;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    // Moves i past what it decoded, so the loop has no step: E2 82 AC advances it by 3 and gives
    // U+20AC.
    U8_NEXT_OR_FFFD(bytes, i, length, c);
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

}  // namespace corvane::shell
