#pragma once

#include <string_view>

// How the server splits a request line into words: at blanks, tabs, vertical tabs and form
// feeds. It answers a line without words with nothing at all, so such a line owes no reply; an
// argument holding a separator must be quoted to stay one word. The client and the test server
// both go by this.
namespace corvane::request {

constexpr bool IsWordSeparator(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Asked of every queued line, which almost always begins with its word.
constexpr bool HasWord(std::string_view line) noexcept {
  for (char c : line) {
    if (!IsWordSeparator(c)) return true;
  }
  return false;
}

}  // namespace corvane::request
