#pragma once

#include <signal.h>
#include <termios.h>

#include <optional>
#include <string>

#include "shell/key_reader.h"
#include "shell/line_editor.h"
#include "shell/plain_terminal.h"
#include "shell/screen_renderer.h"

namespace corvane::shell {

// An interactive terminal: lines are read key by key and edited on the screen (LineEditor), with
// a history kept in memory only, and the screen can be cleared. While a line is read the
// terminal's interrupt, quit and suspend characters are keys too: the line is ended on the
// screen, then the signal is raised, which the signal guard handles for this process alone. The
// line is drawn again at the new width after a resize, and after the process continues in the
// foreground. Keys that have arrived are taken together and drawn once.
class LineEditorTerminal final : public PlainTerminal {
 public:
  std::optional<std::string> ReadLine(std::string_view prompt) override;
  std::optional<std::string> ReadHiddenLine(std::string_view prompt) override;
  void ClearScreen() override;

 private:
  struct SignalKeys {
    cc_t interrupt;
    cc_t quit;
    cc_t suspend;
  };
  // The signal that the key stands for, or 0.
  int SignalOf(const Key& key) const;
  // Waits for input (or only takes what has arrived, when not blocking) and for the signals
  // that wake the reader, then acts on them.
  void Wait(bool block);
  void TakeSignals();
  void Show();

  KeyReader keys_;
  LineEditor editor_;
  ScreenRenderer screen_;
  SignalKeys signalKeys_{};
  bool ended_ = false;
  // The signal mask to wait for input under: the one in effect outside ReadLine.
  sigset_t waitMask_{};
};

}  // namespace corvane::shell
