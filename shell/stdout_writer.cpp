#include "shell/stdout_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "shell/output_column.h"
#include "shell/terminal.h"

namespace corvane::shell {
namespace {

OutputColumn column;

}  // namespace

void WriteToStdout(std::string_view text) {
  const std::string_view whole = text;
  // Straight to the descriptor: nothing is ever left in a buffer, so every write is flushed.
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw TerminalError(std::string("Cannot write to standard output: ") + std::strerror(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  column.Advance(whole);
}

std::size_t StdoutColumn() {
  return column.Get();
}

void NoteEchoedLineEnd() {
  column.Advance("\n");
}

}  // namespace corvane::shell
