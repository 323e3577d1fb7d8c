#include "shell/hidden_input.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "shell/stdin_reader.h"
#include "shell/stdout_writer.h"

namespace corvane::shell {
namespace {

constexpr std::array kEndingSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// Read by the signal handler; written only while no handler of ours is installed.
struct termios savedSettings;
std::array<struct sigaction, kEndingSignals.size()> previousActions;

std::size_t SignalIndex(int signalNumber) {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signalNumber) return i;
  }
  return 0;
}

extern "C" void RestoreEchoAndResignal(int signalNumber) {
  // Only async-signal-safe calls: put the terminal back, then let the signal do what it did.
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
  ::sigaction(signalNumber, &previousActions[SignalIndex(signalNumber)], nullptr);
  ::raise(signalNumber);
}

// Echo off (the line end still echoed, so output goes on on a fresh line) for its lifetime.
class EchoOff {
 public:
  EchoOff() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedSettings) != 0) return;
    struct sigaction action {};
    action.sa_handler = &RestoreEchoAndResignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      // A signal the process ignores stays ignored: it cannot end the read.
      ::sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
      if (previousActions[i].sa_handler == SIG_IGN) continue;
      ::sigaction(kEndingSignals[i], &action, nullptr);
      installed_[i] = true;
    }
    struct termios hidden = savedSettings;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    active_ = true;
  }
  ~EchoOff() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      if (installed_[i]) ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  bool active_ = false;
  std::array<bool, kEndingSignals.size()> installed_{};
};

}  // namespace

std::optional<std::string> ReadHiddenStdinLine(std::string_view prompt) {
  // Echo goes off before the prompt shows, so nothing typed after it can appear.
  const EchoOff echoOff;
  WriteToStdout(prompt);
  return ReadStdinLine();
}

}  // namespace corvane::shell
