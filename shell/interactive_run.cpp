#include <exception>
#include <string>

#include "client/corvane_client.h"
#include "client/text.h"
#include "shell/program.h"

namespace corvane::shell {
namespace {

constexpr std::string_view kPasswordPrompt =
    "Enter password (leave empty if no password required): ";
constexpr std::string_view kPrompt = "> ";

// Disposes of the client when the run is left, whichever way.
class DisposeOnExit {
 public:
  explicit DisposeOnExit(CorvaneClient& client) : client_(client) {}
  ~DisposeOnExit() {
    try {
      client_.Dispose();
    } catch (...) {
      // Dispose reports nothing; a failure here must not replace the one leaving the run.
    }
  }
  DisposeOnExit(const DisposeOnExit&) = delete;
  DisposeOnExit& operator=(const DisposeOnExit&) = delete;

 private:
  CorvaneClient& client_;
};

// A built-in word is the whole line, exactly as read; only ASCII letters fold.
bool IsBuiltInWord(std::string_view line, std::string_view word) {
  return text::EqualsIgnoringAsciiCase(line, word);
}

// The guarded command step: no failure of one command ends the loop.
void RunCommand(CorvaneClient& client, std::string_view line, Terminal& terminal) {
  try {
    const std::vector<std::string> words = Program::SplitCommandLine(line);
    if (words.empty()) return;
    const std::span<const std::string> arguments(words.begin() + 1, words.end());
    Program::FormatAndPrintResponse(client.ExecuteCommand(words.front(), arguments), terminal);
  } catch (const std::exception& failure) {
    terminal.PrintLine(std::string("Error: ") + failure.what());
  }
}

void RunPromptLoop(CorvaneClient& client, Terminal& terminal) {
  for (;;) {
    const std::string line = terminal.ReadLine(kPrompt).value_or("");
    if (line.empty() || IsBuiltInWord(line, "EXIT")) return;
    if (IsBuiltInWord(line, "HELP")) {
      Program::PrintBasicCommands(terminal);
    } else if (IsBuiltInWord(line, "CLS") || IsBuiltInWord(line, "CLEAR")) {
      terminal.ClearScreen();
    } else {
      RunCommand(client, line, terminal);
    }
  }
}

// The shell's own QUIT; its reply loses trailing CR and LF only.
void Quit(CorvaneClient& client, Terminal& terminal) {
  try {
    terminal.PrintLine(text::TrimLineEnds(client.ExecuteCommand("QUIT")));
  } catch (const std::exception& failure) {
    terminal.PrintLine(std::string("Error while quitting: ") + failure.what());
  }
}

}  // namespace

void Program::RunInteractiveClientAsync(const std::string& host, std::int32_t port,
                                        std::string password, Terminal& terminal) {
  CorvaneClient client(host, port);
  const DisposeOnExit disposeOnExit(client);

  terminal.PrintLine("Connecting to server at " + host + ":" + std::to_string(port) + "...");
  terminal.PrintLine("Connected to server!");

  // Taken as typed: a line of blanks is a password.
  if (password.empty()) password = terminal.ReadHiddenLine(kPasswordPrompt).value_or("");
  if (!password.empty() && !client.Authenticate(password)) {
    terminal.PrintLine("Authentication failed. Disconnecting.");
    return;
  }

  RunPromptLoop(client, terminal);
  Quit(client, terminal);
  terminal.PrintLine("Disconnected from server.");
}

}  // namespace corvane::shell
