/*
 * Trims the text at both ends, drops one plus sign and leaves the digits and range to from_chars.
 */
#include "tests/fuzz/reference_number.h"

#include <charconv>
#include <string>

namespace corvane::fuzz {
namespace {

bool IsNumberSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::optional<std::int32_t> ReferenceInt32(std::string_view text, bool trailingNuls) {
  // NULs go before white space, so "12 \0" reads as 12 but "12\0 " is refused.
  if (trailingNuls) {
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  }
  while (!text.empty() && IsNumberSpace(text.back())) text.remove_suffix(1);
  while (!text.empty() && IsNumberSpace(text.front())) text.remove_prefix(1);
  // from_chars takes a minus sign but no plus sign; a second sign must still fail.
  std::string digits(text.starts_with('+') ? text.substr(1) : text);
  // "+-5" leaves "-5", which from_chars would accept, so text is checked again for its plus.
  if (digits.empty() || digits[0] == '+' || (digits[0] == '-' && text.starts_with('+'))) {
    return std::nullopt;
  }
  if (digits.size() > 1 && digits[0] == '-' && !(digits[1] >= '0' && digits[1] <= '9')) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, error] = std::from_chars(digits.data(), end, value);
  // "12a" stops short of end; 2147483648 sets error.
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace corvane::fuzz
