/*
 * Holds the console output that tests expect from the client, as constants and one function for
 * the lines that name a host and port. The transcript tests join these pieces in the order a run
 * prints them and compare the result with the real output, so a changed blank or line end here
 * makes them fail. The constants are inline, so several source files can include them and share
 * one definition.
 */
#pragma once

#include <string>

// The shell's fixed texts as they must appear on standard output, written out in full.
namespace corvane::testing::texts {

// Expected first in each transcript, also ahead of the usage text and of a connection error.
inline const std::string kBanner =
    "Corvane Client\n"
    "Enter commands (type EXIT to quit)\n"
    "Use double quotes for values with spaces: HSET email:1 subject \"Hello World\"\n"
    "Type HELP for basic commands or HELP EMAIL for email examples\n";

// Follows the banner when help is asked for on the command line; that run ends without connecting.
inline const std::string kUsage =
    "\n"
    "Corvane Client Usage:\n"
    "  --host, -h <hostname>    Server hostname or IP (default: 127.0.0.1)\n"
    "  --port, -p <port>        Server port (default: 6379)\n"
    "  --password, --pass <pwd> Server password\n"
    "  --help, -?               Show this help message\n"
    "\n"
    "Example: CorvaneClient --host localhost --port 6380 --password walnut486\n"
    "\n";

// Answer to a bare HELP, printed without asking the server, whereas HELP EMAIL is sent on. No
// blank line closes it, so the next prompt follows the EXIT line directly.
inline const std::string kCommandHelp =
    "\n"
    "==== Basic Corvane Commands ====\n"
    "\n"
    "## String Operations ##\n"
    "SET key value              # Set a string value\n"
    "GET key                    # Get a string value\n"
    "DEL key                    # Delete a key\n"
    "SEXISTS key                # Check if string key exists\n"
    "\n"
    "## List Operations ##\n"
    "LPUSH key value            # Add value to the beginning of a list\n"
    "RPUSH key value            # Add value to the end of a list\n"
    "LPOP key                   # Remove and return the first element\n"
    "RPOP key                   # Remove and return the last element\n"
    "LRANGE key start end       # Get a range of elements (0 -1 for all)\n"
    "LINDEX key index           # Get element at specific position\n"
    "LGET key [index]           # Get entire list or element at index\n"
    "LEXISTS key                # Check if list key exists\n"
    "\n"
    "## Hash Operations ##\n"
    "HSET key field value       # Set a field in a hash\n"
    "HGET key field             # Get a field from a hash\n"
    "HDEL key field             # Delete a field from a hash\n"
    "HEXISTS key field          # Check if field exists in hash\n"
    "HGETALL key                # Get all fields and values in a hash\n"
    "HMSET key field1 val1...   # Set multiple fields at once\n"
    "HASKEY key                 # Check if hash key exists\n"
    "\n"
    "## Server Operations ##\n"
    "PING                       # Test connection\n"
    "ECHO message               # Echo a message\n"
    "SAVE                       # Save database to disk\n"
    "BGSAVE                     # Save database in background\n"
    "QUIT                       # Gracefully disconnect from server\n"
    "\n"
    "## Help Commands ##\n"
    "HELP                       # Show this help message\n"
    "HELP EMAIL                 # Show email storage examples\n"
    "CLS, CLEAR                 # Clear the console screen\n"
    "EXIT                       # Exit the client\n";

// Neither this nor kPrompt ends its line. Piped input is not echoed, so the expected texts run on:
// "...required): > ".
inline const std::string kAskPassword = "Enter password (leave empty if no password required): ";
inline const std::string kPrompt = "> ";
// Takes the place of kFarewell when the server refuses the password.
inline const std::string kRefused = "Authentication failed. Disconnecting.\n";
inline const std::string kFarewell = "Disconnected from server.\n";

// The port is text so that a caller can pass "{port}" now and put the number in later.
inline std::string Connected(const std::string& host, const std::string& port) {
  return "Connecting to server at " + host + ":" + port + "...\nConnected to server!\n";
}

}  // namespace corvane::testing::texts
