/*
 * Passes terminal calls on to the standard input and output helpers, holding no state of its own
 * between calls.
 */
#include "shell/plain_terminal.h"

#include <string>

#include "shell/hidden_input.h"
#include "shell/stdin_reader.h"
#include "shell/stdout_writer.h"

namespace corvane::shell {

void PlainTerminal::PrintLine(std::string_view text) {
  // Text and line end are joined first, so the whole line goes out in one WriteToStdout call.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text).push_back('\n');
  WriteToStdout(line);
}

void PlainTerminal::Write(std::string_view text) {
  WriteToStdout(text);
}

std::optional<std::string> PlainTerminal::ReadLine(std::string_view prompt) {
  WriteToStdout(prompt);
  return ReadStdinLine();
}

std::optional<std::string> PlainTerminal::ReadHiddenLine(std::string_view prompt) {
  return ReadHiddenStdinLine(prompt);
}

void PlainTerminal::ClearScreen() {}

}  // namespace corvane::shell
