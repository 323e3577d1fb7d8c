#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::shell {

// A failure to read or write the terminal; the message names the stream and the cause.
class TerminalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the shell needs from the terminal. Every write reaches the terminal before the call
// returns; texts read are decoded from UTF-8, ill-formed bytes becoming U+FFFD.
class Terminal {
 public:
  virtual ~Terminal() = default;

  // The text, then one line feed.
  virtual void PrintLine(std::string_view text) = 0;
  // The text without a line end.
  virtual void Write(std::string_view text) = 0;
  // Writes the prompt, then reads one line without its line end; nullopt at end of input.
  virtual std::optional<std::string> ReadLine(std::string_view prompt) = 0;
  // The same, without echoing what is typed.
  virtual std::optional<std::string> ReadHiddenLine(std::string_view prompt) = 0;
  virtual void ClearScreen() = 0;
};

// The process's own terminal (standard input and output), made on first use: line editing when
// both are terminals, plain line reads otherwise.
Terminal& StandardTerminal();

}  // namespace corvane::shell
