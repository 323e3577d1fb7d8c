#include "tests/support/test_server/glob.h"

#include <cstddef>
#include <utility>

namespace corvane::testserver {

namespace {

// Matches the set that opens at pattern[p] against c; sets length to the set's length, or to 0
// when the set is never closed.
bool MatchSet(std::string_view pattern, std::size_t p, unsigned char c, std::size_t& length) {
  std::size_t i = p + 1;
  bool negate = i < pattern.size() && pattern[i] == '^';
  if (negate) ++i;
  bool found = false;
  while (i < pattern.size() && pattern[i] != ']') {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
    unsigned char low = static_cast<unsigned char>(pattern[i]);
    unsigned char high = low;
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      i += 2;
      if (pattern[i] == '\\' && i + 1 < pattern.size()) ++i;
      high = static_cast<unsigned char>(pattern[i]);
      if (high < low) std::swap(low, high);
    }
    if (low <= c && c <= high) found = true;
    ++i;
  }
  if (i == pattern.size()) {
    length = 0;
    return false;
  }
  length = i + 1 - p;
  return found != negate;
}

// Matches the single-byte token at pattern[p] (anything but "*") against c; sets its length.
bool MatchOne(std::string_view pattern, std::size_t p, unsigned char c, std::size_t& length) {
  switch (pattern[p]) {
    case '?':
      length = 1;
      return true;
    case '[': {
      bool matched = MatchSet(pattern, p, c, length);
      if (length != 0) return matched;
      length = 1;
      return c == '[';
    }
    case '\\':
      if (p + 1 < pattern.size()) {
        length = 2;
        return static_cast<unsigned char>(pattern[p + 1]) == c;
      }
      length = 1;
      return c == '\\';
    default:
      length = 1;
      return static_cast<unsigned char>(pattern[p]) == c;
  }
}

}  // namespace

bool GlobMatch(std::string_view pattern, std::string_view text) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starP = kNone;  // the pattern position just after the last "*"
  std::size_t starT = 0;      // where the text stood when that "*" was taken
  while (t < text.size()) {
    std::size_t length = 0;
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starT = t;
    } else if (p < pattern.size() &&
               MatchOne(pattern, p, static_cast<unsigned char>(text[t]), length)) {
      p += length;
      ++t;
    } else if (starP != kNone) {
      // Let the last "*" swallow one more byte and retry from there.
      p = starP;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace corvane::testserver
