#pragma once

#include <signal.h>
#include <termios.h>

#include <span>

namespace corvane::shell {

// Whether this process may set standard input's terminal without being stopped for it: false
// only in the background of its own controlling terminal. A terminal that is not the
// controlling one (the process in a session of its own) may always be set.
bool MayTouchTerminal();

// In the background of its controlling terminal, stops the process as a read of the terminal
// would (SIGTTIN), so that the continue that follows is seen by a reader that waits for it;
// true when it did. Does nothing where reading may go ahead, or when SIGTTIN is ignored.
bool StopIfInBackground();

// Blocks the given signals for its lifetime.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::span<const int> signalNumbers);
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  // The signal mask in effect before.
  const sigset_t& Before() const { return before_; }

 private:
  sigset_t before_;
};

// For its lifetime, keeps standard input's terminal sound across signals. A signal that ends the
// process (SIGINT, SIGQUIT, SIGTERM, SIGHUP) first puts back the settings the terminal had when
// the guard was made, then ends this process alone, as the signal would have. SIGTSTP (Ctrl-Z)
// puts them back too and stops this process alone; when it continues, the settings in effect at
// the stop come back. Signals the process ignores stay ignored. Does nothing to a standard input
// that is no terminal, and neither does a guard made while another lives. The destructor puts
// the terminal back, then the previous handling of each signal.
class TerminalSignalGuard {
 public:
  TerminalSignalGuard();
  ~TerminalSignalGuard();
  TerminalSignalGuard(const TerminalSignalGuard&) = delete;
  TerminalSignalGuard& operator=(const TerminalSignalGuard&) = delete;

  // False when nothing is guarded.
  bool Active() const { return active_; }
  // The terminal's settings when the guard was made.
  const termios& Original() const;
  // Settings put on the terminal whenever the process continues, also after a stop the guard
  // never saw (SIGSTOP, after which a shell may have put its own settings on the terminal).
  void ReapplyOnContinue(const termios& settings);

  // Whether the process has continued, or the window size changed, since the last call. Called
  // with SIGCONT and SIGWINCH blocked, so that none arrives between the test and the reset.
  static bool TakeContinued();
  static bool TakeWindowChanged();

 private:
  bool active_ = false;
};

}  // namespace corvane::shell
