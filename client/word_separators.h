#pragma once

#include <string_view>

// How the server splits a request line into words: at blanks, tabs, vertical tabs and form
// feeds. It answers a line without words with nothing at all, so such a line owes no reply; an
// argument holding a separator must be quoted to stay one word. The client and the test server
// both go by this.
namespace corvane::request {

inline constexpr std::string_view kWordSeparators = " \t\v\f";

constexpr bool IsWordSeparator(char c) noexcept {
  return kWordSeparators.find(c) != std::string_view::npos;
}

constexpr bool HasWord(std::string_view line) noexcept {
  return line.find_first_not_of(kWordSeparators) != std::string_view::npos;
}

}  // namespace corvane::request
