#include "shell/port_number.h"

#include <limits>

namespace corvane::shell {
namespace {

bool IsBlankOrControlSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<std::int32_t> ParsePortNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlankOrControlSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digitsStart = i;
  // One past the largest magnitude, so that both ends of the range are reachable.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  while (i < text.size() && IsAsciiDigit(text[i])) {
    magnitude = magnitude * 10 + (text[i++] - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  if (i == digitsStart) return std::nullopt;
  while (i < text.size() && IsBlankOrControlSpace(text[i])) ++i;
  if (i != text.size()) return std::nullopt;
  if (!negative && magnitude == kLimit) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace corvane::shell
