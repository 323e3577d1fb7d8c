#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

// Writes the prompt and reads one line from standard input with echo off when standard input is
// a terminal. The terminal's settings come back on every way out: return, exception, and the
// signals that end the process (Ctrl-C included), which are then passed on as before.
std::optional<std::string> ReadHiddenStdinLine(std::string_view prompt);

}  // namespace corvane::shell
