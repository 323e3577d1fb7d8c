/*
 * Helpers for the test server's commands: one group appends replies in the Redis protocol to an
 * output buffer, the other turns argument text into numbers and list positions. The append
 * functions add to out without clearing it, so a reply of several parts is built by calling them
 * in sequence.
 */
#include "tests/support/test_server/command_support.h"

#include <charconv>

namespace corvane::testserver {

void AppendSimple(std::string& out, std::string_view text) {
  out += '+';
  out.append(text);
  out += "\r\n";
}

void AppendNull(std::string& out) {
  out += "$-1\r\n";
}

void AppendInteger(std::string& out, long long value) {
  out += ':';
  out += std::to_string(value);
  out += "\r\n";
}

// The message must not contain CR or LF, as the first CR LF ends the reply.
void AppendError(std::string& out, std::string_view message) {
  out += "-ERR ";
  out.append(message);
  out += "\r\n";
}

// Writes just the header, such as "*2\r\n"; the caller must append exactly count elements after
// it.
void AppendArray(std::string& out, std::size_t count) {
  out += '*';
  out += std::to_string(count);
  out += "\r\n";
}

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through.
std::string AsciiCase(std::string_view text, bool upper) {
  std::string result(text);
  for (char& c : result) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

long long ParseInteger(const std::string& text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, value);
  // Text must be used up entirely: "12x" stops early and is refused, as are "+5", a leading space
  // and values that overflow.
  if (text.empty() || ec != std::errc() || stop != end) {
    throw CommandError("value is not an integer or out of range");
  }
  return value;
}

unsigned long long Magnitude(long long value) {
  // Negating the smallest value directly would overflow. Adding 1 first avoids that: -5 becomes
  // -4, then 4, then 5.
  return value >= 0 ? static_cast<unsigned long long>(value)
                    : static_cast<unsigned long long>(-(value + 1)) + 1;
}

std::optional<std::size_t> ResolveIndex(long long index, std::size_t length) {
  const long long size = static_cast<long long>(length);
  // Negative indexes count from the end: with length 3, -1 becomes 2, while -4 becomes -1 and is
  // rejected.
  if (index < 0) index += size;
  if (index < 0 || index >= size) return std::nullopt;
  return static_cast<std::size_t>(index);
}

std::optional<std::pair<std::size_t, std::size_t>> ResolveRange(long long start, long long stop,
                                                                std::size_t length) {
  const long long size = static_cast<long long>(length);
  if (start < 0) start += size;
  if (stop < 0) stop += size;
  // Ends beyond the list are clamped, not refused: -100 to 99 with length 3 gives 0 to 2, both
  // inclusive. With length 0, stop becomes -1 and the result is nullopt.
  if (start < 0) start = 0;
  if (stop >= size) stop = size - 1;
  if (start > stop || start >= size) return std::nullopt;
  return std::pair{static_cast<std::size_t>(start), static_cast<std::size_t>(stop)};
}

}  // namespace corvane::testserver
