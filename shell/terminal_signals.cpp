#include "shell/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace corvane::shell {
namespace {

constexpr std::array kHandledSignals{SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};

// Where a handled signal's previous action is kept; kHandledSignals.size() for any other.
constexpr std::size_t SlotOf(int signalNumber) {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    if (kHandledSignals[i] == signalNumber) return i;
  }
  return kHandledSignals.size();
}

constexpr std::size_t kStopSlot = SlotOf(SIGTSTP);
static_assert(kStopSlot < kHandledSignals.size());

// Shared with the handlers. Written only while the handled signals are blocked.
termios originalSettings;
termios reapplySettings;
volatile std::sig_atomic_t reapplyKnown = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t windowChanged = 0;
std::array<struct sigaction, kHandledSignals.size()> previousActions;
std::array<bool, kHandledSignals.size()> installed{};
bool guardAlive = false;

// The handlers use async-signal-safe calls only, and send nothing to other processes.
extern "C" void EndProcess(int signalNumber) {
  if (MayTouchTerminal()) ::tcsetattr(STDIN_FILENO, TCSANOW, &originalSettings);
  if (const std::size_t slot = SlotOf(signalNumber); slot < kHandledSignals.size()) {
    ::sigaction(signalNumber, &previousActions[slot], nullptr);
  } else {
    // Never installed for another signal; should it come, it still does what it would have.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    ::sigaction(signalNumber, &standard, nullptr);
  }
  ::raise(signalNumber);
}

extern "C" void StopProcess(int) {
  const int savedErrno = errno;
  termios inEffect;
  const bool restored = MayTouchTerminal() && ::tcgetattr(STDIN_FILENO, &inEffect) == 0 &&
                        ::tcsetattr(STDIN_FILENO, TCSANOW, &originalSettings) == 0;
  struct sigaction ours;
  ::sigaction(SIGTSTP, &previousActions[kStopSlot], &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stopped here until continued
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (restored && MayTouchTerminal()) ::tcsetattr(STDIN_FILENO, TCSANOW, &inEffect);
  errno = savedErrno;
}

extern "C" void NoteContinue(int) {
  const int savedErrno = errno;
  continued = 1;
  if (reapplyKnown && MayTouchTerminal()) ::tcsetattr(STDIN_FILENO, TCSANOW, &reapplySettings);
  errno = savedErrno;
}

extern "C" void NoteWindowChange(int) {
  windowChanged = 1;
}

using Handler = void (*)(int);

Handler HandlerFor(int signalNumber) {
  switch (signalNumber) {
    case SIGTSTP:
      return &StopProcess;
    case SIGCONT:
      return &NoteContinue;
    case SIGWINCH:
      return &NoteWindowChange;
    default:
      return &EndProcess;
  }
}

}  // namespace

bool MayTouchTerminal() {
  // Fails when standard input is no controlling terminal of ours: then no job control applies.
  const pid_t foreground = ::tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == ::getpgrp();
}

bool StopIfInBackground() {
  if (MayTouchTerminal()) return false;
  struct sigaction action {};
  if (::sigaction(SIGTTIN, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) return false;
  ::raise(SIGTTIN);
  return true;
}

SignalsBlocked::SignalsBlocked(std::span<const int> signalNumbers) {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signalNumber : signalNumbers) sigaddset(&blocked, signalNumber);
  ::sigprocmask(SIG_BLOCK, &blocked, &before_);
}

SignalsBlocked::~SignalsBlocked() {
  ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

TerminalSignalGuard::TerminalSignalGuard() {
  // A second guard would record the first one's handlers as the previous ones.
  if (guardAlive || !::isatty(STDIN_FILENO)) return;
  const SignalsBlocked blocked(kHandledSignals);
  if (::tcgetattr(STDIN_FILENO, &originalSettings) != 0) return;
  reapplyKnown = 0;
  continued = 0;
  windowChanged = 0;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Reads go on across a stop; a reader that wants to act on one waits in ppoll, which ends.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    const int signalNumber = kHandledSignals[i];
    ::sigaction(signalNumber, nullptr, &previousActions[i]);
    // An ignored signal cannot end or stop the process, so there is nothing to put back.
    const bool endsOrStops = signalNumber != SIGCONT && signalNumber != SIGWINCH;
    if (endsOrStops && previousActions[i].sa_handler == SIG_IGN) continue;
    action.sa_handler = HandlerFor(signalNumber);
    ::sigaction(signalNumber, &action, nullptr);
    installed[i] = true;
  }
  guardAlive = true;
  active_ = true;
}

TerminalSignalGuard::~TerminalSignalGuard() {
  if (!active_) return;
  // A signal that arrives from here on waits until blocked is destroyed, after the loop, and then
  // meets the restored action.
  const SignalsBlocked blocked(kHandledSignals);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &originalSettings);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    if (installed[i]) ::sigaction(kHandledSignals[i], &previousActions[i], nullptr);
    installed[i] = false;
  }
  reapplyKnown = 0;
  guardAlive = false;
}

const termios& TerminalSignalGuard::Original() const {
  return originalSettings;
}

void TerminalSignalGuard::ReapplyOnContinue(const termios& settings) {
  if (!active_) return;
  // A SIGCONT in the middle of the copy would let NoteContinue apply half-written settings.
  const SignalsBlocked blocked(kHandledSignals);
  reapplySettings = settings;
  reapplyKnown = 1;
}

bool TerminalSignalGuard::TakeContinued() {
  // A flag, not a count: two continues between calls give one true.
  const bool was = continued != 0;
  continued = 0;
  return was;
}

bool TerminalSignalGuard::TakeWindowChanged() {
  const bool was = windowChanged != 0;
  windowChanged = 0;
  return was;
}

}  // namespace corvane::shell
