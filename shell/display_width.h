#pragma once

namespace corvane::shell {

// Columns a printable character takes on a terminal: 2 for East Asian wide and fullwidth
// characters, 0 for nonspacing and enclosing marks and format characters, 1 otherwise.
int DisplayWidth(char32_t character);

}  // namespace corvane::shell
