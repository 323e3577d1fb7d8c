#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shell/terminal.h"

namespace corvane::testing {

// A terminal for in-process tests: answers reads from a list of lines (then end of input),
// records every write, and can be told to fail at a given write or read.
class RecordingTerminal final : public shell::Terminal {
 public:
  explicit RecordingTerminal(std::deque<std::string> input = {}) : input_(std::move(input)) {}

  // Every write, prompts included, as one text; "\n" ends each printed line.
  std::string output;
  // The printed lines alone, in order.
  std::vector<std::string> lines;
  // Write number n (1-based, prompts counted) throws TerminalError; 0 for never.
  int failAtWrite = 0;
  // Read number n (1-based, hidden reads counted) throws TerminalError; 0 for never.
  int failAtRead = 0;
  int clears = 0;

  void PrintLine(std::string_view text) override {
    Written(std::string(text) + "\n");
    lines.emplace_back(text);
  }
  void Write(std::string_view text) override { Written(std::string(text)); }
  std::optional<std::string> ReadLine(std::string_view prompt) override {
    Write(prompt);
    return Read();
  }
  std::optional<std::string> ReadHiddenLine(std::string_view prompt) override {
    return ReadLine(prompt);
  }
  void ClearScreen() override { ++clears; }

 private:
  void Written(const std::string& text) {
    if (++writes_ == failAtWrite) throw shell::TerminalError("terminal write failed");
    output += text;
  }
  std::optional<std::string> Read() {
    if (++reads_ == failAtRead) throw shell::TerminalError("terminal read failed");
    if (input_.empty()) return std::nullopt;
    std::string line = std::move(input_.front());
    input_.pop_front();
    return line;
  }

  std::deque<std::string> input_;
  int writes_ = 0;
  int reads_ = 0;
};

}  // namespace corvane::testing
