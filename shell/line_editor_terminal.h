#pragma once

#include <histedit.h>
#include <signal.h>
#include <termios.h>

#include <optional>
#include <string>

#include "shell/plain_terminal.h"

namespace corvane::shell {

// An interactive terminal: lines are read through the line editor (arrow keys, Ctrl-A/E, Ctrl-R
// search) with a history kept in memory only, and the screen can be cleared. Tab is an ordinary
// character of the line. The shell handles signals itself while a line is read, so that they
// reach this process alone: the terminal is put back before a signal ends or stops it, and the
// line comes back on the screen when it continues.
class LineEditorTerminal final : public PlainTerminal {
 public:
  LineEditorTerminal();
  ~LineEditorTerminal() override;
  LineEditorTerminal(const LineEditorTerminal&) = delete;
  LineEditorTerminal& operator=(const LineEditorTerminal&) = delete;

  std::optional<std::string> ReadLine(std::string_view prompt) override;
  void ClearScreen() override;

 private:
  static LineEditorTerminal& Of(EditLine* editor);
  static char* CurrentPrompt(EditLine* editor);
  static int ReadCharacter(EditLine* editor, wchar_t* character);
  // One byte of input: 1, 0 at end of input, -1 on an error (errno tells).
  int ReadByte(unsigned char& byte);

  EditLine* editor_ = nullptr;
  History* history_ = nullptr;
  std::string prompt_;
  // The signal mask to wait for input under: the one in effect outside ReadLine.
  sigset_t waitMask_{};
  // The editor's terminal settings, put back when the process continues after a stop.
  std::optional<termios> editSettings_;
  // A byte that cut a character short; it begins the next one.
  std::optional<unsigned char> heldByte_;
};

}  // namespace corvane::shell
