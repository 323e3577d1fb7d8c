/*
 * Prints the shell's two help screens, the option usage and the command list, through the Terminal
 * it is given. The usage is written line by line with the client's default host and port filled
 * in, while the command list comes from a constant table walked from top to bottom. Both pass
 * their two-part lines through InColumns, so the descriptions line up across the screens.
 */
#include <string>
#include <string_view>

#include "client/corvane_client.h"
#include "shell/program.h"

namespace corvane::shell {
namespace {

// Descriptions start in the 28th character of their line.
constexpr std::size_t kDescriptionColumn = 27;

std::string InColumns(std::string_view left, std::string_view right) {
  std::string line(left);
  // Only shorter text is resized, since resize would cut a longer one. "  --password, --pass
  // <pwd>" has 26 characters and gets one blank; at 27 or more the description would follow with
  // no gap.
  if (line.size() < kDescriptionColumn) line.resize(kDescriptionColumn, ' ');
  line.append(right);
  return line;
}

struct CommandHelp {
  std::string_view command;  // empty for a heading
  std::string_view text;     // the heading literal, or the description
};

// Table order is print order, so a new command belongs below its heading. The newline that opens
// each heading leaves an empty line above it.
constexpr CommandHelp kCommandHelp[] = {
    {"", "\n==== Basic Corvane Commands ===="},
    {"", "\n## String Operations ##"},
    {"SET key value", "Set a string value"},
    {"GET key", "Get a string value"},
    {"DEL key", "Delete a key"},
    {"SEXISTS key", "Check if string key exists"},
    {"", "\n## List Operations ##"},
    {"LPUSH key value", "Add value to the beginning of a list"},
    {"RPUSH key value", "Add value to the end of a list"},
    {"LPOP key", "Remove and return the first element"},
    {"RPOP key", "Remove and return the last element"},
    {"LRANGE key start end", "Get a range of elements (0 -1 for all)"},
    {"LINDEX key index", "Get element at specific position"},
    {"LGET key [index]", "Get entire list or element at index"},
    {"LEXISTS key", "Check if list key exists"},
    {"", "\n## Hash Operations ##"},
    {"HSET key field value", "Set a field in a hash"},
    {"HGET key field", "Get a field from a hash"},
    {"HDEL key field", "Delete a field from a hash"},
    {"HEXISTS key field", "Check if field exists in hash"},
    {"HGETALL key", "Get all fields and values in a hash"},
    {"HMSET key field1 val1...", "Set multiple fields at once"},
    {"HASKEY key", "Check if hash key exists"},
    {"", "\n## Server Operations ##"},
    {"PING", "Test connection"},
    {"ECHO message", "Echo a message"},
    {"SAVE", "Save database to disk"},
    {"BGSAVE", "Save database in background"},
    {"QUIT", "Gracefully disconnect from server"},
    {"", "\n## Help Commands ##"},
    {"HELP", "Show this help message"},
    {"HELP EMAIL", "Show email storage examples"},
    {"CLS, CLEAR", "Clear the console screen"},
    {"EXIT", "Exit the client"},
};

}  // namespace

void Program::PrintClientHelp(Terminal& terminal) {
  terminal.PrintLine("\nCorvane Client Usage:");
  terminal.PrintLine(
      InColumns("  --host, -h <hostname>",
                std::string("Server hostname or IP (default: ") + DefaultHost + ")"));
  terminal.PrintLine(InColumns("  --port, -p <port>",
                               "Server port (default: " + std::to_string(DefaultPort) + ")"));
  terminal.PrintLine(InColumns("  --password, --pass <pwd>", "Server password"));
  // The newline inside the text adds to PrintLine's own and sets the example apart.
  terminal.PrintLine(InColumns("  --help, -?", "Show this help message\n"));
  terminal.PrintLine("Example: CorvaneClient --host localhost --port 6380 --password walnut486\n");
}

void Program::PrintBasicCommands(Terminal& terminal) {
  for (const CommandHelp& entry : kCommandHelp) {
    if (entry.command.empty()) {
      terminal.PrintLine(entry.text);
    } else {
      // The "#" lands in the description column, so the words start two characters later: "GET
      // key" is 7 characters, then 20 blanks, then "# ".
      terminal.PrintLine(InColumns(entry.command, std::string("# ").append(entry.text)));
    }
  }
}

}  // namespace corvane::shell
