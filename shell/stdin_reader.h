#pragma once

#include <optional>
#include <string>

namespace corvane::shell {

// Reads one line from standard input: LF ends it, and a CR right before the LF is dropped too.
// The bytes are decoded as UTF-8. nullopt at end of input with nothing read; a last line
// without a line end still counts as a line. Throws TerminalError when reading fails.
std::optional<std::string> ReadStdinLine();

}  // namespace corvane::shell
