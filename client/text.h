#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Unicode text handling. Texts inside the program are well-formed UTF-8 std::strings: bytes from
// the network, the terminal or a foreign caller are made so where they enter. Replies and C
// arguments, nearly always well-formed, are checked first, and only what is not is decoded.
namespace corvane::text {

// Decodes bytes as UTF-8: well-formed sequences pass through, each maximal ill-formed subpart
// becomes one U+FFFD. Never fails.
std::string DecodeUtf8(std::string_view bytes);
void AppendDecodedUtf8(std::string& out, std::string_view bytes);
bool IsWellFormedUtf8(std::string_view bytes);
// The size of DecodeUtf8(bytes), and the decoding itself in place: text holds rawSize bytes
// followed by room up to decodedSize, and ends up holding the decoded text.
std::size_t DecodedUtf8Size(std::string_view bytes);
void DecodeUtf8InPlace(char* text, std::size_t rawSize, std::size_t decodedSize);
// The length of bytes without a sequence that the end cuts short (its lead byte and the
// continuation bytes after it), so that chunks can be checked as they arrive.
std::size_t CompleteCharactersLength(std::string_view bytes) noexcept;

// Simple, culture-independent uppercase mapping of each character. A character outside ASCII
// never maps into ASCII (U+0131 and U+017F stay), and U+00DF has no simple mapping.
void AppendUpperInvariant(std::string& out, std::string_view utf8);

// Characters with the Unicode White_Space property.
bool IsWhiteSpace(char32_t c);
std::string_view TrimWhiteSpace(std::string_view utf8);
std::string_view TrimWhiteSpaceEnd(std::string_view utf8);

// The text without the CR and LF characters at its end, in any order and number.
std::string_view TrimLineEnds(std::string_view text) noexcept;

// Equal lengths, and each character the word's own or, for an ASCII letter, its other case.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view word) noexcept;

// A decimal signed 32-bit number: optional white space (TAB to CR, blank), at most one sign,
// ASCII digits, optional white space and, when allowed, NULs to the end. Nothing else: no
// locale, no grouping, no other digits; a value outside the range is no number.
enum class TrailingNuls { kRefused, kAllowed };
std::optional<std::int32_t> ParseInt32(std::string_view text,
                                       TrailingNuls nuls = TrailingNuls::kRefused) noexcept;

}  // namespace corvane::text
