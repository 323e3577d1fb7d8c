#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::shell {

// Writes all of text to standard output, unbuffered; throws TerminalError when it cannot.
void WriteToStdout(std::string_view text);

// The column that what this process wrote to standard output left the cursor in (0 after a line
// end), so that a line editor knows where its prompt begins.
std::size_t StdoutColumn();
// The terminal itself echoed a line end (one that ended an answer typed with echo off).
void NoteEchoedLineEnd();

}  // namespace corvane::shell
