#pragma once

#include <histedit.h>

#include <string>

#include "shell/plain_terminal.h"

namespace corvane::shell {

// An interactive terminal: lines are read through the line editor (arrow keys, Ctrl-A/E, Ctrl-R
// search) with a history kept in memory only, and the screen can be cleared.
class LineEditorTerminal final : public PlainTerminal {
 public:
  LineEditorTerminal();
  ~LineEditorTerminal() override;
  LineEditorTerminal(const LineEditorTerminal&) = delete;
  LineEditorTerminal& operator=(const LineEditorTerminal&) = delete;

  std::optional<std::string> ReadLine(std::string_view prompt) override;
  void ClearScreen() override;

 private:
  static char* CurrentPrompt(EditLine* editor);

  EditLine* editor_ = nullptr;
  History* history_ = nullptr;
  std::string prompt_;
};

}  // namespace corvane::shell
