/*
 * Runs the client executable against three kinds of peer and compares all that it prints.
 * TranscriptTest uses a server that plays a fixed script and also checks the bytes it received;
 * ConnectFailureTest uses a port where nothing listens; TestServerSessionTest uses the project's
 * test server. The case tables are written before any port is known, so they carry "{port}", which
 * Replace and WithPort fill in once the peer exists. Expected outputs are joined from the shared
 * texts in the order the shell prints them.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "client/corvane_client.h"
#include "tests/shell/shell_texts.h"
#include "tests/support/process.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sockets.h"
#include "tests/support/test_server_process.h"

// Whole runs of the executable with standard input piped, as a script would drive it: the exact
// standard output, the empty error stream, the exit status and the bytes the server received.
namespace {

using corvane::testing::AwaitLines;
using corvane::testing::Close;
using corvane::testing::Replies;
using corvane::testing::Reset;
using corvane::testing::RunProcess;
using corvane::testing::ScriptedServer;
using corvane::testing::Send;
using corvane::testing::Step;
using corvane::testing::TestServerProcess;
using corvane::testing::UniqueFd;
namespace texts = corvane::testing::texts;

const std::string kB = texts::kBanner;
// Keeps "{port}" as literal text; TranscriptTest replaces it after the scripted server has its
// port.
const std::string kC = texts::Connected("127.0.0.1", "{port}");
const std::string kAsk = texts::kAskPassword;
const std::string kP = texts::kPrompt;
const std::string kF = texts::kFarewell;
const std::string kQuits = "QUIT\r\nQUIT\r\n";  // the shell's own, then Dispose's

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Takes the arguments by value, so the shared test parameter stays unchanged. The port is replaced
// inside an argument too: "+{port} " keeps its sign and its blank.
std::vector<std::string> WithPort(std::vector<std::string> args, int port) {
  for (std::string& arg : args) arg = Replace(arg, "{port}", std::to_string(port));
  return args;
}

// "{any}" in an expected output stands for one or more characters of one line.
bool Matches(const std::string& actual, const std::string& pattern) {
  // Lists the characters with a meaning in a regular expression; built once, as the function may
  // run for several outputs.
  static const std::regex special(R"([\^$\\.*+?()[\]{}|\-])");
  // Puts a backslash before each special character, so that text such as "1) a" or "+OK" matches
  // only itself.
  const std::string escaped = std::regex_replace(pattern, special, R"(\$&)");
  // Escaping has already turned "{any}" into "\{any\}", so that is the form to look for here.
  // "Error: {any}" ends up as "Error: [^\n]+". The match must cover the whole output, so extra
  // text before or after fails.
  return std::regex_match(actual, std::regex(Replace(escaped, R"(\{any\})", "[^\n]+")));
}

// One run: what the program is given, how the server answers, and what must come out on both
// sides.
struct Transcript {
  // Also becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  std::vector<std::string> args;  // "{port}" becomes the scripted server's port
  // The whole of standard input. Unless a non-empty password option is given, its first line
  // answers the password prompt, and an empty first line means that no AUTH is sent.
  std::string input;
  std::vector<Step> script;
  std::vector<std::string> out;  // the acceptable outputs; "{port}" and "{any}" as above
  std::string received;          // everything the server's one connection received
  // Runs that only print the usage text set this to 0; the received bytes are then not looked at.
  std::size_t connections = 1;
};

// Without this overload GoogleTest would show a failing case as raw bytes instead of its name.
void PrintTo(const Transcript& c, std::ostream* os) {
  *os << c.name;
}

class TranscriptTest : public ::testing::TestWithParam<Transcript> {};

TEST_P(TranscriptTest, PrintsAndSendsExactly) {
  const Transcript& t = GetParam();
  // Has to exist before the run, because its port goes into the arguments.
  ScriptedServer server(t.script);
  const auto result = RunProcess(CORVANE_CLIENT_PATH, WithPort(t.args, server.Port()), t.input);

  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  const std::string port = std::to_string(server.Port());
  // A single output without a wildcard is compared as plain text, so a failure shows both strings.
  // Alternatives and wildcards have to go through Matches.
  if (t.out.size() == 1 && t.out[0].find("{any}") == std::string::npos) {
    EXPECT_EQ(result.out, Replace(t.out[0], "{port}", port));
  } else {
    bool matched = false;
    for (const std::string& out : t.out) {
      // The port is filled in before Matches, which would escape the braces of "{port}" and so
      // hide it from Replace.
      matched = matched || Matches(result.out, Replace(out, "{port}", port));
    }
    EXPECT_TRUE(matched) << "output:\n" << result.out;
  }
  EXPECT_EQ(server.ConnectionCount(), t.connections);
  // Without a connection there is no peer whose close could be awaited.
  if (t.connections > 0) {
    EXPECT_EQ(server.WaitForPeerClose(), t.received);
  }
}

// Names EXIT in capitals because that is what the server gets: the expected bytes show the command
// word sent in upper case, while later words keep their case, as in "CLEAR screen".
const std::string kUnknownExit = "-ERR unknown command 'EXIT'\r\n";

// In TypedPasswordAuthenticates the first input line sends AUTH, the second sends GET k, and the
// empty third ends the loop, after which two QUITs follow: four lines sent, four replies. Only the
// first QUIT's reply is printed, before the farewell. A command that fails before sending, such as
// the SET with a carriage return inside, uses up no reply and is absent from the received bytes.
// When adding a case, keep input, replies and received bytes in step, or later replies are printed
// after the wrong commands.
INSTANTIATE_TEST_SUITE_P(
    Runs, TranscriptTest,
    ::testing::Values(
        Transcript{"NoPasswordOptionAsksThenPrompts",
                   {"--port", "{port}"},
                   "\nPING\nSET greeting \"Hello World\"\n\n",
                   Replies({"+PONG\r\n", "+OK\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+PONG\n" + kP + "+OK\n" + kP + "+OK\n" + kF},
                   "PING\r\nSET greeting \"Hello World\"\r\n" + kQuits},
        Transcript{"TypedPasswordAuthenticates",
                   {"--port", "{port}"},
                   "walnut486\nGET k\n\n",
                   Replies({"+OK\r\n", "$5\r\nvalue\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "$5\r\nvalue\n" + kP + "+OK\n" + kF},
                   "AUTH walnut486\r\nGET k\r\n" + kQuits},
        Transcript{"BlankPasswordIsAPassword",
                   {"--port", "{port}"},
                   "   \n\n",
                   Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   "AUTH \"   \"\r\n" + kQuits},
        Transcript{"PasswordOptionSkipsThePrompt",
                   {"--port", "{port}", "--password", "my pw"},
                   "\n",
                   Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kP + "+OK\n" + kF},
                   "AUTH \"my pw\"\r\n" + kQuits},
        Transcript{"ShortPasswordNameLastValueWins",
                   {"--pass", "first", "--port", "{port}", "--pass", "second"},
                   "",
                   Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kP + "+OK\n" + kF},
                   "AUTH second\r\n" + kQuits},
        Transcript{"EmptyPasswordOptionAsks",
                   {"--port", "{port}", "--password", ""},
                   "\n\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"RefusedPasswordEndsTheRun",
                   {"--port", "{port}", "--password", "wrong"},
                   "PING\n\n",
                   Replies({"-ERR invalid password\r\n", "+OK\r\n"}),
                   {kB + kC + texts::kRefused},
                   "AUTH wrong\r\nQUIT\r\n"},
        Transcript{"EndOfInputAtThePasswordPrompt",
                   {"--port", "{port}"},
                   "",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"HelpOption", {"--help"}, "", {}, {kB + texts::kUsage}, "", 0},
        Transcript{"QuestionMarkAfterOptionsEndsTheScan",
                   {"--port", "{port}", "-?", "--password"},
                   "",
                   {},
                   {kB + texts::kUsage},
                   "",
                   0},
        Transcript{"PortFollowedByHelp", {"--port", "--help"}, "", {}, {kB + texts::kUsage}, "", 0},
        Transcript{"PortGivenTwiceLastWins",
                   {"-p", "1", "-p", "{port}"},
                   "\n\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"PortWithSignAndBlank",
                   {"--port", "+{port} "},
                   "\n\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"OptionsInOtherLetterCaseArePassedOver",
                   {"--port", "{port}", "--PASSWORD", "pw", "--Help", "-H"},
                   "\n\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"ExitUpperCase",
                   {"--port", "{port}"},
                   "\nEXIT\nPING\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"ExitMixedCase",
                   {"--port", "{port}"},
                   "\neXiT\nPING\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"ExitWithABlankGoesToTheServer",
                   {"--port", "{port}"},
                   "\n exit\nexit \n\n",
                   Replies({kUnknownExit, kUnknownExit, "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "-ERR unknown command 'EXIT'\n" + kP +
                    "-ERR unknown command 'EXIT'\n" + kP + "+OK\n" + kF},
                   "EXIT\r\nEXIT\r\n" + kQuits},
        Transcript{"LineOfATabOwesNoReply",
                   {"--port", "{port}"},
                   "\n\t\nPING\n\n",
                   {AwaitLines(2), Send("+PONG\r\n"), AwaitLines(1), Send("+OK\r\n"), AwaitLines(1),
                    Send("+OK\r\n")},
                   {kB + kC + kAsk + kP + "\n" + kP + "+PONG\n" + kP + "+OK\n" + kF},
                   "\t\r\nPING\r\n" + kQuits},
        Transcript{"HelpWord",
                   {"--port", "{port}"},
                   "\nhElP\n\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + texts::kCommandHelp + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{"HelpEmailGoesToTheServer",
                   {"--port", "{port}"},
                   "\nHELP EMAIL\n\n",
                   Replies({"*2\r\n+HSET email:1 subject \"Hi\"\r\n+HGETALL email:1\r\n", "+OK\r\n",
                            "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "1) HSET email:1 subject \"Hi\"\n2) HGETALL email:1\n" +
                    kP + "+OK\n" + kF},
                   "HELP EMAIL\r\n" + kQuits},
        Transcript{"QuitTypedIsAnOrdinaryCommand",
                   {"--port", "{port}"},
                   "\nQUIT\n\n",
                   Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kP + "+OK\n" + kF},
                   "QUIT\r\n" + kQuits},
        Transcript{"BlanksAndEmptyQuotesSendNothing",
                   {"--port", "{port}"},
                   "\n   \n\"\"\n\n",
                   Replies({"+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + kP + kP + "+OK\n" + kF},
                   kQuits},
        Transcript{
            "ClearWordsWriteNoControlSequenceToAPipe",
            {"--port", "{port}"},
            "\nCLS\nClear\nclear screen\n\n",
            Replies({"-ERR unknown command 'CLEAR'\r\n", "+OK\r\n", "+OK\r\n"}),
            {kB + kC + kAsk + kP + kP + kP + "-ERR unknown command 'CLEAR'\n" + kP + "+OK\n" + kF},
            "CLEAR screen\r\n" + kQuits},
        Transcript{"QuitReplyLosesOnlyCrAndLf",
                   {"--port", "{port}"},
                   "\n\n",
                   Replies({"+OK \t\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK \t\n" + kF},
                   kQuits},
        Transcript{"FailedCommandIsReportedAndTheLoopGoesOn",
                   {"--port", "{port}"},
                   "\nSET k a\rb\nPING\n\n",
                   Replies({"+PONG\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "Error: {any}\n" + kP + "+PONG\n" + kP + "+OK\n" + kF},
                   "PING\r\n" + kQuits},
        Transcript{"IllFormedInputBecomesReplacementCharacters",
                   {"--port", "{port}"},
                   "\nSET k \xFF\xC3\n\n",
                   Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+OK\n" + kP + "+OK\n" + kF},
                   "SET k \xEF\xBF\xBD\xEF\xBF\xBD\r\n" + kQuits},
        Transcript{"CrLfLineEndsAndALastLineWithoutOne",
                   {"--port", "{port}"},
                   "\r\nECHO a\r\nPING",
                   Replies({"+a\r\n", "+PONG\r\n", "+OK\r\n", "+OK\r\n"}),
                   {kB + kC + kAsk + kP + "+a\n" + kP + "+PONG\n" + kP + "+OK\n" + kF},
                   "ECHO a\r\nPING\r\n" + kQuits},
        Transcript{"ServerClosesTheConnection",
                   {"--port", "{port}"},
                   "\nPING\nGET k\n\n",
                   {AwaitLines(1), Send("+PONG\r\n"), Close()},
                   {kB + kC + kAsk + kP + "+PONG\n" + kP + "\n" + kP + "\n" + kF},
                   "PING\r\nGET k\r\n" + kQuits},
        Transcript{"ServerResetsTheConnection",
                   {"--port", "{port}"},
                   "\nPING\nGET k\n\n",
                   {AwaitLines(1), Send("+PONG\r\n"), Reset()},
                   {kB + kC + kAsk + kP + "+PONG\n" + kP + "Error: {any}\n" + kP +
                    "Error while quitting: {any}\n" + kF},
                   "PING\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A loopback port that refuses connections: bound, never listening, held for the test.
class RefusingPort {
 public:
  // The zeroed address leaves the port at 0, which asks the system to pick a free one.
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The order matters: bind makes the system choose the port, and getsockname then writes the
    // chosen one back into address.
    if (::bind(fd_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot bind a loopback port");
    }
    // The socket call gives the port in network byte order; the arguments need the host's number.
    port_ = ntohs(address.sin_port);
  }
  int Port() const { return port_; }

 private:
  // The port stays reserved for as long as this descriptor is open, so the object must outlive
  // every connection attempt.
  UniqueFd fd_;
  int port_ = 0;
};

// What the client core says when it cannot connect: the shell must print exactly that.
std::string ConnectFailure(const std::string& host, int port) {
  // Connects directly, without the shell, so the expected message follows the client core and the
  // system's error text instead of being fixed in the table.
  try {
    corvane::CorvaneClient client(host, port);
    // Reached only when the connection was made; the function then returns the marker text that
    // the test rejects.
    client.Dispose();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "(connected)";
}

// Pairs the arguments with the host and port that the shell is expected to take from them. If it
// reads the arguments differently, its message differs from the one made with host and port
// directly.
struct ConnectFailureCase {
  const char* name;
  std::vector<std::string> args;  // "{port}" becomes a port that refuses connections
  std::string host;
  std::string port;  // the same "{port}", or a number
};

void PrintTo(const ConnectFailureCase& c, std::ostream* os) {
  *os << c.name;
}

class ConnectFailureTest : public ::testing::TestWithParam<ConnectFailureCase> {};

TEST_P(ConnectFailureTest, PrintsOneErrorLineAndEndsWithZero) {
  const ConnectFailureCase& c = GetParam();
  // Held to the end of the test, so that the direct attempt and the shell's own meet the same
  // refusing port.
  const RefusingPort refusing;
  // A case with a fixed number has nothing to replace: "70000" goes to stoi as it stands.
  const int port = std::stoi(Replace(c.port, "{port}", std::to_string(refusing.Port())));
  const std::string message = ConnectFailure(c.host, port);
  // Stops here if something did accept the connection, since there would be no failure message to
  // compare with.
  ASSERT_NE(message, "(connected)");

  const auto result = RunProcess(CORVANE_CLIENT_PATH, WithPort(c.args, refusing.Port()), "\n");
  // The error comes straight after the banner: neither the connection lines nor the password
  // prompt is expected.
  EXPECT_EQ(result.out, kB + "Error: " + message + "\n");
  EXPECT_EQ(result.err, "");
  // A failed connection still ends with status 0, so a calling script can tell it only from the
  // output.
  EXPECT_EQ(result.exitStatus, 0);
}

// A value after --host is taken as it is, even when it looks like an option, so HostNamedHelp
// tries to reach a host called "--help"; after --port the same word prints the usage text, as
// PortFollowedByHelp shows. A last -h without a value leaves the default host. Port 70000 is
// expected to fail with the client core's own message.
INSTANTIATE_TEST_SUITE_P(
    Runs, ConnectFailureTest,
    ::testing::Values(
        ConnectFailureCase{"Refused", {"--port", "{port}"}, "127.0.0.1", "{port}"},
        ConnectFailureCase{
            "ShortHostAloneIsNoHelp", {"--port", "{port}", "-h"}, "127.0.0.1", "{port}"},
        ConnectFailureCase{
            "HostNamedHelp", {"--port", "{port}", "--host", "--help"}, "--help", "{port}"},
        ConnectFailureCase{"PortAboveTheTcpRange", {"--port", "70000"}, "127.0.0.1", "70000"}),
    [](const auto& info) { return std::string(info.param.name); });

// One typed session with the test server and the output it must give.
struct ServerSession {
  const char* name;
  // The first line answers the password prompt; the commands follow, and an empty line ends the
  // session.
  std::string typed;
  std::string out;  // after the banner and the connection lines
};

void PrintTo(const ServerSession& c, std::ostream* os) {
  *os << c.name;
}

class TestServerSessionTest : public ::testing::TestWithParam<ServerSession> {};

// The same executable against the project's test server, which asks for a password.
TEST_P(TestServerSessionTest, PrintsTheServersReplies) {
  // Started with the password that two of the sessions type; the third types another one and is
  // refused.
  const TestServerProcess server("walnut486");
  const std::string port = std::to_string(server.Port());
  const auto result = RunProcess(CORVANE_CLIENT_PATH, {"--port", port}, GetParam().typed);
  // The password prompt is part of the common beginning, so a case's own output starts with what
  // follows the typed password.
  EXPECT_EQ(result.out, kB + texts::Connected("127.0.0.1", port) + kAsk + GetParam().out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, 0);
}

// In Session, RPUSH adds a and "b c" and prints :2, the new length, and LRANGE then lists both as
// numbered lines without quotes. The empty line at the end brings the +OK of QUIT and the
// farewell. In WrongPassword the PING after the refused password leaves no trace: the output ends
// with the refusal, without a prompt or a farewell of its own.
INSTANTIATE_TEST_SUITE_P(
    Runs, TestServerSessionTest,
    ::testing::Values(
        ServerSession{"Session",
                      "walnut486\nSET greeting \"Hello World\"\nGET greeting\nRPUSH l a \"b c\"\n"
                      "LRANGE l 0 -1\nHSET h f v\nHGET h f\nDEL greeting\n\n",
                      kP + "+OK\n" + kP + "+Hello World\n" + kP + ":2\n" + kP + "1) a\n2) b c\n" +
                          kP + ":1\n" + kP + "+v\n" + kP + ":1\n" + kP + "+OK\n" + kF},
        // A line of only word separators (form feed, vertical tab) is answered with nothing:
        // each later reply is still printed after its own command.
        ServerSession{"WordlessLinesOweNoReply", "walnut486\nSET k v\n\f\nGET k\n\v\f\nPING\n\n",
                      kP + "+OK\n" + kP + "\n" + kP + "+v\n" + kP + "\n" + kP + "+PONG\n" + kP +
                          "+OK\n" + kF},
        ServerSession{"WrongPassword", "chestnut\nPING\n", texts::kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
