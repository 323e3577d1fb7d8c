/*
 * Picks the terminal once, on the first call; later calls return the same object.
 */
#include <unistd.h>

#include <memory>

#include "shell/line_editor_terminal.h"
#include "shell/plain_terminal.h"
#include "shell/terminal.h"

namespace corvane::shell {

Terminal& StandardTerminal() {
  static const std::unique_ptr<Terminal> terminal = []() -> std::unique_ptr<Terminal> {
    // With only the output redirected, as into a pipe, this gives plain reads.
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
      return std::make_unique<LineEditorTerminal>();
    }
    return std::make_unique<PlainTerminal>();
  }();
  return *terminal;
}

}  // namespace corvane::shell
