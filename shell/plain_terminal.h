#pragma once

#include "shell/terminal.h"

namespace corvane::shell {

// Standard input and output as plain streams, for pipes and files: no editing and no control
// sequences, so that a scripted run's output is exactly the shell's texts.
class PlainTerminal : public Terminal {
 public:
  void PrintLine(std::string_view text) override;
  void Write(std::string_view text) override;
  std::optional<std::string> ReadLine(std::string_view prompt) override;
  std::optional<std::string> ReadHiddenLine(std::string_view prompt) override;
  // Does nothing: there is no screen to clear.
  void ClearScreen() override;
};

}  // namespace corvane::shell
