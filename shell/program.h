#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/terminal.h"

namespace corvane::shell {

// The interactive shell. Stateless: every operation writes through the terminal it is given,
// the process's own by default.
class Program {
 public:
  Program() = delete;

  // Banner, option scan, then the usage text or the shell run. Returns the exit status, 0 on
  // every orderly end; a failure to write the terminal leaves as TerminalError.
  static int Main(std::span<const std::string> args, Terminal& terminal = StandardTerminal());

  static void PrintClientHelp(Terminal& terminal = StandardTerminal());
  static void PrintBasicCommands(Terminal& terminal = StandardTerminal());

  // One whole run against one server: connect, announce, authenticate, the prompt loop, the
  // final QUIT. The client is disposed on every way out once it is connected; failures outside
  // the per-command and quitting guards pass to the caller.
  static void RunInteractiveClientAsync(const std::string& host, std::int32_t port,
                                        std::string password,
                                        Terminal& terminal = StandardTerminal());

  static std::vector<std::string> SplitCommandLine(std::string_view line);
  static void FormatAndPrintResponse(std::string_view reply,
                                     Terminal& terminal = StandardTerminal());
};

}  // namespace corvane::shell
