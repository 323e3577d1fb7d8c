#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

// Writes the prompt and reads one line from standard input with echo off when standard input is
// a terminal. After a stop and continue (Ctrl-Z, then fg) the prompt is written again and the
// answer read afresh, echo still off: what was typed before is discarded. The terminal's
// settings come back on every way out: return, exception, a stop, and the signals that end the
// process (Ctrl-C included), which then end this process alone, as before.
std::optional<std::string> ReadHiddenStdinLine(std::string_view prompt);

}  // namespace corvane::shell
