#pragma once

#include <string_view>

namespace corvane::shell {

// Writes all of text to standard output, unbuffered; throws TerminalError when it cannot.
void WriteToStdout(std::string_view text);

}  // namespace corvane::shell
