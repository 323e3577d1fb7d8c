#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "shell/program.h"
#include "tests/shell/recording_terminal.h"
#include "tests/shell/shell_texts.h"
#include "tests/support/scripted_server.h"

// Runs of Program::Main against a terminal that fails on cue: which failures the run catches,
// which reach Main, and that the client is disposed (its QUIT sent) on every way out.
namespace {

using corvane::shell::Program;
using corvane::shell::TerminalError;
using corvane::testing::RecordingTerminal;
using corvane::testing::Replies;
using corvane::testing::ScriptedServer;
using corvane::testing::Step;
namespace texts = corvane::testing::texts;

struct FailureCase {
  const char* name;
  std::deque<std::string> input;
  int failAtWrite;  // 1-based count of writes, prompts included; 0 for none
  int failAtRead;   // 1-based count of reads, the password's included; 0 for none
  std::vector<Step> script;
  std::string out;  // after the banner and the connection lines
  std::string received;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class TerminalFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(TerminalFailureTest, IsCaughtWhereItShouldBe) {
  const FailureCase& c = GetParam();
  ScriptedServer server(c.script);
  RecordingTerminal terminal(c.input);
  terminal.failAtWrite = c.failAtWrite;
  terminal.failAtRead = c.failAtRead;
  const std::vector<std::string> args = {"--port", std::to_string(server.Port())};

  EXPECT_EQ(Program::Main(args, terminal), 0);
  EXPECT_EQ(terminal.output, texts::kBanner + texts::Connected("127.0.0.1", args[1]) + c.out);
  EXPECT_EQ(server.WaitForPeerClose(), c.received);
}

const std::string kAsk = texts::kAskPassword;
const std::string kP = texts::kPrompt;

INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalFailureTest,
    ::testing::Values(
        // Writes 1-4 are the banner, 5-6 the connection lines, 7 the password prompt.
        FailureCase{"ReplyPrintFailureIsAnErrorLine",
                    {"", "PING", ""},
                    9,
                    0,
                    Replies({"+PONG\r\n", "+OK\r\n", "+OK\r\n"}),
                    kAsk + kP + "Error: terminal write failed\n" + kP + "+OK\n" + texts::kFarewell,
                    "PING\r\nQUIT\r\nQUIT\r\n"},
        FailureCase{"PromptReadFailureReachesMainAfterDisposal",
                    {""},
                    0,
                    2,
                    Replies({"+OK\r\n"}),
                    kAsk + kP + "Error: terminal read failed\n",
                    "QUIT\r\n"},
        FailureCase{"PasswordReadFailureReachesMainAfterDisposal",
                    {},
                    0,
                    1,
                    Replies({"+OK\r\n"}),
                    kAsk + "Error: terminal read failed\n",
                    "QUIT\r\n"},
        FailureCase{"FarewellFailureReachesMainAfterDisposal",
                    {"", ""},
                    10,
                    0,
                    Replies({"+OK\r\n", "+OK\r\n"}),
                    kAsk + kP + "+OK\n" + "Error: terminal write failed\n",
                    "QUIT\r\nQUIT\r\n"},
        FailureCase{"HelpFailureReachesMainAfterDisposal",
                    {"", "HELP"},
                    9,
                    0,
                    Replies({"+OK\r\n"}),
                    kAsk + kP + "Error: terminal write failed\n",
                    "QUIT\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalFailureTest, UnwritableErrorLineLeavesMain) {
  ScriptedServer server;
  const std::string port = std::to_string(server.Port());
  server.Stop();  // nothing listens any more: the connection fails
  RecordingTerminal terminal;
  terminal.failAtWrite = 5;  // the "Error: " line after the banner
  EXPECT_THROW(Program::Main(std::vector<std::string>{"--port", port}, terminal), TerminalError);
  EXPECT_EQ(terminal.output, texts::kBanner);
}

TEST(ClearWordsTest, ClearTheScreenOnlyWhenTheWholeLineIsTheWord) {
  ScriptedServer server(Replies({"-ERR\r\n", "-ERR\r\n", "+OK\r\n", "+OK\r\n"}));
  RecordingTerminal terminal({"", "cls", "CLEAR", "cLeAr", "CLS ", "clear screen", ""});
  Program::Main(std::vector<std::string>{"--port", std::to_string(server.Port())}, terminal);
  EXPECT_EQ(terminal.clears, 3);
  EXPECT_EQ(server.WaitForPeerClose(), "CLS\r\nCLEAR screen\r\nQUIT\r\nQUIT\r\n");
}

}  // namespace
