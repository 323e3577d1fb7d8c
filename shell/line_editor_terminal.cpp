#include "shell/line_editor_terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "shell/stdout_writer.h"
#include "shell/terminal_signals.h"
#include "shell/utf32.h"

namespace corvane::shell {
namespace {

constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr unsigned short kDefaultWidth = 80;
constexpr std::size_t kReadSize = 65536;
// Acted on only while the reader waits for input.
constexpr std::array kWakeSignals{SIGCONT, SIGWINCH};

// Keys one by one, no echo, and the signal characters as keys; output as it was.
termios EditingMode(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

class RestoreOnReturn {
 public:
  RestoreOnReturn(const termios& settings, bool active) : settings_(settings), active_(active) {}
  ~RestoreOnReturn() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &settings_);
  }
  RestoreOnReturn(const RestoreOnReturn&) = delete;
  RestoreOnReturn& operator=(const RestoreOnReturn&) = delete;

 private:
  termios settings_;
  bool active_;
};

std::size_t ScreenWidth() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultWidth;
  return size.ws_col;
}

}  // namespace

std::optional<std::string> LineEditorTerminal::ReadLine(std::string_view prompt) {
  const SignalsBlocked blocked(kWakeSignals);
  waitMask_ = blocked.Before();
  TerminalSignalGuard guard;
  termios original{};
  if (guard.Active()) {
    original = guard.Original();
  } else if (::tcgetattr(STDIN_FILENO, &original) != 0) {
    throw TerminalError(std::string("Cannot read the terminal: ") + std::strerror(errno));
  }
  const termios editing = EditingMode(original);
  guard.ReapplyOnContinue(editing);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &editing);
  // The guard puts the terminal back when it is active; otherwise this does.
  const RestoreOnReturn restore(original, !guard.Active());
  // With ISIG off before, these characters were plain keys, and so they stay.
  const bool signals = (original.c_lflag & ISIG) != 0;
  signalKeys_ = signals
                    ? SignalKeys{original.c_cc[VINTR], original.c_cc[VQUIT], original.c_cc[VSUSP]}
                    : SignalKeys{_POSIX_VDISABLE, _POSIX_VDISABLE, _POSIX_VDISABLE};

  editor_.Start(ToUtf32(prompt));
  screen_.Begin(StdoutColumn(), ScreenWidth());
  Show();
  for (;;) {
    // After a signal key the signals it brings are taken before the keys after it.
    bool signalled = false;
    while (!signalled) {
      const std::optional<Key> key = keys_.Next();
      if (!key) break;
      if (const int signalNumber = SignalOf(*key); signalNumber != 0) {
        Show();
        // A stop leaves the cursor after the line, for whatever the job's shell says; the
        // others end it, so that what comes after the process starts a row of its own.
        WriteToStdout(signalNumber == SIGTSTP ? screen_.MoveToEnd() : screen_.Finish());
        ::raise(signalNumber);
        // Still here: the signal is ignored, or the process was stopped and has continued.
        if (signalNumber != SIGTSTP) screen_.Begin(0, ScreenWidth());
        signalled = true;
        continue;
      }
      switch (editor_.Handle(*key)) {
        case LineEditor::Outcome::kEditing:
          break;
        case LineEditor::Outcome::kAccepted:
          Show();
          WriteToStdout(screen_.Finish());
          return editor_.Accept();
        case LineEditor::Outcome::kEndOfInput:
          Show();
          WriteToStdout(screen_.Finish());
          return std::nullopt;
        case LineEditor::Outcome::kClearScreen:
          WriteToStdout(kClearScreen);
          screen_.Begin(0, ScreenWidth());
          break;
      }
    }
    Show();
    if (ended_ && keys_.Empty()) {
      WriteToStdout(screen_.Finish());
      return std::nullopt;
    }
    Wait(!signalled && !ended_);
  }
}

int LineEditorTerminal::SignalOf(const Key& key) const {
  if (key.kind == Key::Kind::kSequence || key.alt || key.code == _POSIX_VDISABLE) return 0;
  if (key.code == signalKeys_.interrupt) return SIGINT;
  if (key.code == signalKeys_.quit) return SIGQUIT;
  if (key.code == signalKeys_.suspend) return SIGTSTP;
  return 0;
}

void LineEditorTerminal::Wait(bool block) {
  // Stopped before waiting, as a read would be: fg of a job that runs in the background sends
  // no SIGCONT, so only a stopped job learns that it has the terminal again.
  StopIfInBackground();
  pollfd input{STDIN_FILENO, POLLIN, 0};
  const timespec now{0, 0};
  // SIGCONT and SIGWINCH are blocked but here, so none is missed between the test and the wait.
  const int ready = ::ppoll(&input, 1, block ? nullptr : &now, &waitMask_);
  const int error = errno;
  TakeSignals();
  if (ready < 0) {
    if (error == EINTR) return;
    throw TerminalError(std::string("Cannot read the terminal: ") + std::strerror(error));
  }
  if (ready == 0) return;
  // What was waiting may have been taken by the foreground while stopped: looked at afresh.
  if (StopIfInBackground()) return;
  std::string bytes(kReadSize, '\0');
  const ssize_t count = ::read(STDIN_FILENO, bytes.data(), bytes.size());
  if (count < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    throw TerminalError(std::string("Cannot read the terminal: ") + std::strerror(errno));
  }
  if (count == 0) {
    ended_ = true;
    keys_.EndOfInput();
    return;
  }
  bytes.resize(static_cast<std::size_t>(count));
  keys_.Feed(bytes);
}

void LineEditorTerminal::TakeSignals() {
  const bool continued = TerminalSignalGuard::TakeContinued();
  const bool resized = TerminalSignalGuard::TakeWindowChanged();
  if (!MayTouchTerminal()) return;  // drawn when the process comes to the foreground
  if (continued) {
    // The job's shell has had the screen meanwhile: the line is drawn anew where the cursor
    // is, at the width the screen has now.
    WriteToStdout("\r");
    screen_.Begin(0, ScreenWidth());
  } else if (resized) {
    WriteToStdout(screen_.Resize(ScreenWidth()));
  }
}

void LineEditorTerminal::Show() {
  const LineBuffer& line = editor_.Line();
  const std::string out =
      screen_.Draw(editor_.Prompt(), line.Text(), line.Cursor(), line.ChangedFrom());
  editor_.MarkDrawn();
  if (!out.empty()) WriteToStdout(out);
}

std::optional<std::string> LineEditorTerminal::ReadHiddenLine(std::string_view prompt) {
  std::optional<std::string> line = PlainTerminal::ReadHiddenLine(prompt);
  // The line end that ended the answer was echoed by the terminal, not written here. (Input
  // ending in the middle of an answer echoes none, and is not told apart.)
  if (line) NoteEchoedLineEnd();
  return line;
}

void LineEditorTerminal::ClearScreen() {
  WriteToStdout(kClearScreen);
}

}  // namespace corvane::shell
