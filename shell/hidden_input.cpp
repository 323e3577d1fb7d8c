#include "shell/hidden_input.h"

#include <termios.h>
#include <unistd.h>

#include "shell/stdin_reader.h"
#include "shell/stdout_writer.h"
#include "shell/terminal_signals.h"

namespace corvane::shell {
namespace {

// Echo off (the line end still echoed, so output goes on on a fresh line) and erasing by
// UTF-8 character for its lifetime, also after a stop and continue; the signal guard puts the
// terminal back on every way out.
class EchoOff {
 public:
  EchoOff() {
    if (!guard_.Active()) return;
    termios hidden = guard_.Original();
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    // The answer is UTF-8 whatever the terminal was told: an erase takes a whole character.
    hidden.c_iflag |= IUTF8;
    guard_.ReapplyOnContinue(hidden);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
  }

 private:
  TerminalSignalGuard guard_;
};

}  // namespace

std::optional<std::string> ReadHiddenStdinLine(std::string_view prompt) {
  // Echo goes off before the prompt shows, so nothing typed after it can appear.
  const EchoOff echoOff;
  WriteToStdout(prompt);
  return ReadStdinLine();
}

}  // namespace corvane::shell
