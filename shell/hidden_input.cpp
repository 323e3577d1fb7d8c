#include "shell/hidden_input.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "client/text.h"
#include "shell/stdin_reader.h"
#include "shell/stdout_writer.h"
#include "shell/terminal.h"
#include "shell/terminal_signals.h"

namespace corvane::shell {
namespace {

// Let through only while the reader waits, so that no continue goes unseen: a read that
// blocks with it let through would simply go on after the handler.
constexpr std::array kContinueSignal{SIGCONT};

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

  // False when standard input is no terminal.
  bool Active() const { return guard_.Active(); }

 private:
  TerminalSignalGuard guard_;
};

[[noreturn]] void ThrowReadFailure(int error) {
  throw TerminalError(std::string("Cannot read standard input: ") + std::strerror(error));
}

// Runs the continue handler for a SIGCONT that waits blocked. ppoll reports ready input before
// a pending signal, so a continue that came while the process was stopped outside ppoll would
// otherwise be seen only after the input typed before it had been read.
void TakePendingContinue(const sigset_t& waitMask) {
  sigset_t pending;
  if (::sigpending(&pending) != 0 || sigismember(&pending, SIGCONT) != 1) return;
  sigset_t held;
  ::sigprocmask(SIG_SETMASK, &waitMask, &held);
  ::sigprocmask(SIG_SETMASK, &held, nullptr);
}

// In the background of its controlling terminal a read would stop the process inside it, and
// the continue would go unseen. Stop before the read instead; true when the process stopped
// and has continued.
bool StoppedForInput(const sigset_t& waitMask) {
  if (!StopIfInBackground()) return false;
  TakePendingContinue(waitMask);
  return TerminalSignalGuard::TakeContinued();
}

// Reads the answer from the terminal a byte at a time, so that nothing after its line end is
// taken from the reader that comes next. After every continue the terminal may have dropped
// what was typed (Ctrl-Z does), so the prompt is shown again and the answer read afresh.
std::optional<std::string> ReadAnswer(std::string_view prompt, const sigset_t& waitMask) {
  std::string answer;
  bool afresh = false;
  for (;;) {
    TakePendingContinue(waitMask);
    if (TerminalSignalGuard::TakeContinued()) afresh = true;
    // When no stop comes (SIGTTIN ignored, an orphaned group), the read fails as any would.
    if (StoppedForInput(waitMask)) {
      afresh = true;
      continue;
    }
    if (afresh) {
      afresh = false;
      if (MayTouchTerminal()) ::tcflush(STDIN_FILENO, TCIFLUSH);
      answer.clear();
      WriteToStdout(prompt);
    }
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::ppoll(&input, 1, nullptr, &waitMask) < 0) {
      if (errno == EINTR) continue;
      ThrowReadFailure(errno);
    }
    char byte = 0;
    const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      ThrowReadFailure(errno);
    }
    if (count == 0 && answer.empty()) return std::nullopt;
    if (count == 0) return text::DecodeUtf8(answer);
    if (byte == '\n') {
      if (answer.ends_with('\r')) answer.pop_back();
      return text::DecodeUtf8(answer);
    }
    answer.push_back(byte);
  }
}

}  // namespace

std::optional<std::string> ReadHiddenStdinLine(std::string_view prompt) {
  const SignalsBlocked blocked(kContinueSignal);
  // Echo goes off before the prompt shows, so nothing typed after it can appear.
  const EchoOff echoOff;
  WriteToStdout(prompt);
  if (!echoOff.Active()) return ReadStdinLine();
  sigset_t waitMask = blocked.Before();
  sigdelset(&waitMask, SIGCONT);
  return ReadAnswer(prompt, waitMask);
}

}  // namespace corvane::shell
