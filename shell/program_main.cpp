#include <exception>
#include <string>

#include "client/corvane_client.h"
#include "shell/port_number.h"
#include "shell/program.h"

namespace corvane::shell {

int Program::Main(std::span<const std::string> args, Terminal& terminal) {
  // The banner comes before the options are looked at, so a help run shows it too.
  terminal.PrintLine("Corvane Client");
  terminal.PrintLine("Enter commands (type EXIT to quit)");
  terminal.PrintLine(
      R"(Use double quotes for values with spaces: HSET email:1 subject "Hello World")");
  terminal.PrintLine("Type HELP for basic commands or HELP EMAIL for email examples");

  std::string host = DefaultHost;
  std::int32_t port = DefaultPort;
  std::string password;
  // Names compare whole and case-sensitively; anything else is passed over without a word.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasNext = i + 1 < args.size();
    if (arg == "--host" || arg == "-h") {
      if (hasNext) host = args[++i];
    } else if (arg == "--password" || arg == "--pass") {
      if (hasNext) password = args[++i];
    } else if (arg == "--port" || arg == "-p") {
      // A value that is no port number is looked at next as an option of its own.
      if (hasNext) {
        if (const auto value = ParsePortNumber(args[i + 1])) {
          port = *value;
          ++i;
        }
      }
    } else if (arg == "--help" || arg == "-?") {
      PrintClientHelp(terminal);
      return 0;
    }
  }

  try {
    RunInteractiveClientAsync(host, port, password, terminal);
  } catch (const std::exception& failure) {
    // Not guarded: when this line cannot be written either, the failure leaves Main.
    terminal.PrintLine(std::string("Error: ") + failure.what());
  }
  return 0;
}

}  // namespace corvane::shell
