#pragma once

#include <string_view>

namespace corvane::testserver {

// Whether text matches the glob pattern, byte by byte: "*" any run, "?" any one byte, "[...]"
// one byte of the set (ranges a-z, a leading "^" negates, "]" closes it), and a backslash makes
// the next byte literal, inside a set too. A "[" without its "]" is literal. Linear in
// pattern length times text length at worst, never exponential.
bool GlobMatch(std::string_view pattern, std::string_view text);

}  // namespace corvane::testserver
