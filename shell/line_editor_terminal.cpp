#include "shell/line_editor_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "client/text.h"
#include "shell/stdout_writer.h"
#include "shell/terminal_signals.h"

namespace corvane::shell {
namespace {

constexpr int kHistorySize = 1000;
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr wchar_t kReplacementCharacter = 0xFFFD;
// Acted on only while the reader waits for input.
constexpr std::array kWakeSignals{SIGCONT, SIGWINCH};

// What a UTF-8 lead byte begins: the sequence's length (0: no lead byte) and the range of the
// byte after it, narrower for the leads that could otherwise encode overlong forms, surrogates
// or values past U+10FFFF.
struct Lead {
  int length;
  unsigned char low;
  unsigned char high;
};

Lead LeadOf(unsigned char byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

LineEditorTerminal::LineEditorTerminal() {
  // The editor works in characters; terminal input is UTF-8, whatever the environment says.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // Its error stream is standard output too: the shell writes nothing to the error stream.
  editor_ = ::el_init("CorvaneClient", stdin, stdout, stdout);
  history_ = ::history_init();
  if (editor_ == nullptr || history_ == nullptr) {
    if (editor_ != nullptr) ::el_end(editor_);
    if (history_ != nullptr) ::history_end(history_);
    throw TerminalError("Cannot start the line editor");
  }
  HistEvent event;
  ::history(history_, &event, H_SETSIZE, kHistorySize);
  ::el_set(editor_, EL_CLIENTDATA, this);
  ::el_set(editor_, EL_PROMPT, &LineEditorTerminal::CurrentPrompt);
  ::el_set(editor_, EL_EDITOR, "emacs");
  ::el_set(editor_, EL_HIST, ::history, history_);
  ::el_set(editor_, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  // The shell completes nothing: a tab is part of a word like any other character.
  ::el_set(editor_, EL_BIND, "^I", "ed-insert", nullptr);
  // The editor's own signal handling stays off: it passes each signal on to the whole process
  // group. The shell's guard handles them instead, and its reader shows the line again after a
  // stop, which the editor's reader cannot be told to do.
  ::el_set(editor_, EL_GETCFN, &LineEditorTerminal::ReadCharacter);
}

LineEditorTerminal::~LineEditorTerminal() {
  ::el_end(editor_);
  ::history_end(history_);
}

LineEditorTerminal& LineEditorTerminal::Of(EditLine* editor) {
  void* data = nullptr;
  ::el_get(editor, EL_CLIENTDATA, &data);
  return *static_cast<LineEditorTerminal*>(data);
}

char* LineEditorTerminal::CurrentPrompt(EditLine* editor) {
  return Of(editor).prompt_.data();
}

int LineEditorTerminal::ReadByte(unsigned char& byte) {
  for (;;) {
    // SIGCONT and SIGWINCH are blocked here, so none is missed between these tests and ppoll.
    if (TerminalSignalGuard::TakeWindowChanged()) ::el_resize(editor_);
    if (TerminalSignalGuard::TakeContinued()) {
      // A shell may have put its own settings on the terminal while this process was stopped.
      if (editSettings_) ::tcsetattr(STDIN_FILENO, TCSANOW, &*editSettings_);
      ::el_set(editor_, EL_REFRESH);
    }
    termios settings;
    if (::tcgetattr(STDIN_FILENO, &settings) == 0) editSettings_ = settings;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::ppoll(&input, 1, nullptr, &waitMask_) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
    if (count >= 0) return static_cast<int>(count);
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
}

int LineEditorTerminal::ReadCharacter(EditLine* editor, wchar_t* character) {
  LineEditorTerminal& self = Of(editor);
  unsigned char byte = 0;
  if (self.heldByte_) {
    byte = *self.heldByte_;
    self.heldByte_.reset();
  } else if (const int result = self.ReadByte(byte); result <= 0) {
    return result;
  }
  // Each maximal ill-formed subpart becomes one U+FFFD, as everywhere else input is decoded.
  const Lead lead = LeadOf(byte);
  *character = kReplacementCharacter;
  if (lead.length == 0) return 1;
  char32_t code = lead.length == 1 ? byte : byte & (0xFFu >> (lead.length + 1));
  for (int i = 1; i < lead.length; ++i) {
    // A character cut short by the end of input or an error still counts; the next read tells.
    if (self.ReadByte(byte) <= 0) return 1;
    const unsigned char low = i == 1 ? lead.low : 0x80;
    const unsigned char high = i == 1 ? lead.high : 0xBF;
    if (byte < low || byte > high) {
      self.heldByte_ = byte;
      return 1;
    }
    code = (code << 6) | (byte & 0x3Fu);
  }
  *character = static_cast<wchar_t>(code);
  return 1;
}

std::optional<std::string> LineEditorTerminal::ReadLine(std::string_view prompt) {
  prompt_.assign(prompt);
  const SignalsBlocked blocked(kWakeSignals);
  waitMask_ = blocked.Before();
  const TerminalSignalGuard guard;
  editSettings_.reset();
  heldByte_.reset();
  for (;;) {
    int count = 0;
    errno = 0;
    const char* line = ::el_gets(editor_, &count);
    if (line == nullptr) {
      if (count == 0) {
        // The editor leaves the cursor after what it echoed for the end of input; whatever the
        // shell prints next starts on a line of its own.
        WriteToStdout("\n");
        return std::nullopt;
      }
      if (errno == EINTR) continue;
      throw TerminalError(std::string("Cannot read the terminal: ") + std::strerror(errno));
    }
    std::string_view read(line, static_cast<std::size_t>(count));
    if (read.ends_with('\n')) read.remove_suffix(1);
    std::string decoded = text::DecodeUtf8(read);
    if (!decoded.empty()) {
      HistEvent event;
      ::history(history_, &event, H_ENTER, decoded.c_str());
    }
    return decoded;
  }
}

void LineEditorTerminal::ClearScreen() {
  WriteToStdout(kClearScreen);
}

}  // namespace corvane::shell
