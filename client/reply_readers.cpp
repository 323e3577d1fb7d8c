#include "client/reply_readers.h"

#include <cstddef>

#include "client/corvane_client.h"
#include "client/text.h"

namespace corvane::replies {
namespace {

bool BeginsWith(std::string_view reply, char first) noexcept {
  return !reply.empty() && reply.front() == first;
}

std::string_view WithoutLineEnd(std::string_view text) noexcept {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// The white space a number may carry around it: TAB, LF, VT, FF, CR and the blank.
bool IsNumberSpace(char c) noexcept {
  return (c >= '\t' && c <= '\r') || c == ' ';
}

bool IsDigit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Optional white space, at most one sign, digits, optional white space, then NULs to the end.
// The magnitude is gathered in 64 bits and checked at every digit, so no digit run overflows.
bool ParseInt32(std::string_view text, std::int32_t& value) noexcept {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsNumberSpace(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
  std::int64_t magnitude = 0;
  const std::size_t firstDigit = i;
  while (i < n && IsDigit(text[i])) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) return false;
    ++i;
  }
  if (i == firstDigit) return false;
  while (i < n && IsNumberSpace(text[i])) ++i;
  while (i < n && text[i] == '\0') ++i;
  if (i != n) return false;
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// Calls visit with each piece of text between separators, empty pieces included.
template <typename Visit>
void ForEachPiece(std::string_view text, std::string_view separator, Visit&& visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, end - start));
    start = end + separator.size();
  }
}

// Calls visit with each element of an array reply: the lines after the first that begin with
// "+" or "$", without that character.
template <typename Visit>
void ForEachArrayElement(std::string_view reply, Visit&& visit) {
  bool header = true;
  ForEachPiece(reply, "\r\n", [&](std::string_view line) {
    if (header) {
      header = false;
    } else if (BeginsWith(line, '+') || BeginsWith(line, '$')) {
      visit(line.substr(1));
    }
  });
}

// The pieces that forEach visits, as a list allocated once at its final size.
template <typename ForEach>
std::vector<std::string> Collect(ForEach&& forEach) {
  std::size_t count = 0;
  forEach([&](std::string_view) { ++count; });
  std::vector<std::string> pieces;
  pieces.reserve(count);
  forEach([&](std::string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

}  // namespace

bool IsOkReply(std::string_view reply) noexcept {
  return reply.starts_with("+OK");
}

bool IsOneReply(std::string_view reply) noexcept {
  return reply.starts_with(":1");
}

std::string ReadSimpleStringReply(std::string_view reply) {
  if (!BeginsWith(reply, '+')) return {};
  return std::string(WithoutLineEnd(reply.substr(1)));
}

std::int32_t ReadIntegerReply(std::string_view reply, std::int32_t fallback) noexcept {
  if (!BeginsWith(reply, ':')) return fallback;
  std::int32_t value = 0;
  return ParseInt32(WithoutLineEnd(reply.substr(1)), value) ? value : fallback;
}

std::vector<std::string> ParseArrayResponse(std::string_view reply) {
  if (!BeginsWith(reply, '*')) return {};
  return Collect([reply](auto&& visit) { ForEachArrayElement(reply, visit); });
}

std::vector<std::string> ReadKeyList(std::string_view reply) {
  if (!BeginsWith(reply, '+')) return {};
  const std::string_view keys = text::TrimWhiteSpace(reply.substr(1));
  if (keys.empty()) return {};
  return Collect([keys](auto&& visit) { ForEachPiece(keys, "\n", visit); });
}

}  // namespace corvane::replies

namespace corvane {

std::vector<std::string> CorvaneClient::ParseArrayResponse(std::string_view reply) {
  return replies::ParseArrayResponse(reply);
}

}  // namespace corvane
