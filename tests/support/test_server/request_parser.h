#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testserver {

// Splits one request line (without its line end) into words, the inverse of the client's
// request encoding. Words are separated by the client's word separators (blank, tab, vertical
// tab, form feed). A word that starts with a double quote or an apostrophe runs to the matching
// closing quote, which also ends it; inside, a backslash followed by a backslash or by that
// quote stands for the second character, and a backslash before anything else is kept with it.
// Any other word runs to the next separator, taken as it is. nullopt when a quote is never
// closed; an empty vector for a line without words.
std::optional<std::vector<std::string>> ParseRequestLine(std::string_view line);

}  // namespace corvane::testserver
