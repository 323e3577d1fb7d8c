#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "client/corvane_client.h"
#include "tests/shell/pty_session.h"
#include "tests/shell/shell_texts.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sockets.h"
#include "tests/support/spawn.h"

// The shell on a real pseudo-terminal, typed at like a person would: the password is not
// echoed, echo comes back, CLS clears the screen, Ctrl-D and Tab do what they say, and signals
// (Ctrl-C, Ctrl-Z, kill) reach the shell alone and leave the terminal as it was. For Ctrl-Z and
// fg the shell runs under an interactive job-control shell; for kill, under a plain parent.
namespace {

using corvane::testing::AtEditorPrompt;
using corvane::testing::AtFirstPrompt;
using corvane::testing::Client;
using corvane::testing::ClientCommandLine;
using corvane::testing::Command;
using corvane::testing::EditsLine;
using corvane::testing::EndClientAndJobControl;
using corvane::testing::HidesAnswer;
using corvane::testing::JobControlShell;
using corvane::testing::kClearSequence;
using corvane::testing::kFarewellShown;
using corvane::testing::kJobShellPrompt;
using corvane::testing::kLineModes;
using corvane::testing::PlainParent;
using corvane::testing::PtySession;
using corvane::testing::Replies;
using corvane::testing::ScriptedServer;
using corvane::testing::StartClientUnderJobControl;
using corvane::testing::StopAndContinue;
using corvane::testing::UniqueFd;
using corvane::testing::WaitForExitUntil;
using namespace std::chrono_literals;
namespace texts = corvane::testing::texts;

TEST(PtyTest, PasswordIsNotEchoedEchoReturnsAndClsClears) {
  ScriptedServer server(Replies({"+OK\r\n", "+PONG\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession shell(Client(server.Port()));

  const std::size_t asked = shell.WaitFor(texts::kAskPassword);
  ASSERT_NE(asked, std::string::npos) << shell.Screen();
  EXPECT_FALSE(shell.EchoOn()) << "echo still on while the password is typed";
  shell.Type("hunter2\r");
  const std::size_t prompted = shell.WaitFor(texts::kPrompt, asked);
  ASSERT_NE(prompted, std::string::npos) << shell.Screen();
  EXPECT_EQ(shell.Screen().substr(asked, prompted - asked).find("hunter2"), std::string::npos)
      << shell.Screen();

  shell.Type("PING\r");
  const std::size_t answered = shell.WaitFor("+PONG", prompted);
  ASSERT_NE(answered, std::string::npos) << shell.Screen();
  EXPECT_NE(shell.Screen().substr(prompted, answered - prompted).find("PING"), std::string::npos)
      << "the typed command is echoed";

  shell.Type("CLS\r");
  const std::size_t cleared = shell.WaitFor(kClearSequence, answered);
  ASSERT_NE(cleared, std::string::npos) << shell.Screen();
  ASSERT_NE(shell.WaitFor(texts::kPrompt, cleared), std::string::npos) << shell.Screen();

  shell.Type("\r");
  EXPECT_NE(shell.WaitFor("Disconnected from server.", answered), std::string::npos)
      << shell.Screen();
  EXPECT_EQ(shell.WaitForExit(), 0);
  EXPECT_TRUE(shell.EchoOn()) << "echo is back after the shell";
  EXPECT_EQ(server.WaitForPeerClose(), "AUTH hunter2\r\nPING\r\nQUIT\r\nQUIT\r\n");
}

TEST(PtyTest, CtrlCAtThePasswordPromptRestoresEcho) {
  ScriptedServer server(Replies({"+OK\r\n"}));
  PtySession shell(Client(server.Port()));
  ASSERT_NE(shell.WaitFor(texts::kAskPassword), std::string::npos) << shell.Screen();
  ASSERT_FALSE(shell.EchoOn());

  shell.Type("half");
  shell.Type("\x03");  // the terminal's interrupt character
  EXPECT_EQ(shell.WaitForExit(), 128 + SIGINT);
  EXPECT_TRUE(shell.EchoOn());
}

TEST(PtyTest, PasswordStaysHiddenAcrossCtrlZAndFg) {
  ScriptedServer server(Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession session(JobControlShell());
  const std::size_t started = StartClientUnderJobControl(session, server.Port());
  ASSERT_NE(started, std::string::npos) << session.Screen();
  const std::size_t continued =
      StopAndContinue(session, server.Port(), texts::kAskPassword, started);
  ASSERT_NE(continued, std::string::npos) << session.Screen();

  // Echo off in canonical mode: the hidden answer, not the job-control shell's own editing.
  EXPECT_TRUE(session.WaitForSettings(&HidesAnswer)) << "echo is not off again after fg";
  session.Type("hunter2\r");
  const std::size_t prompted = session.WaitFor(texts::kPrompt, continued);
  ASSERT_NE(prompted, std::string::npos) << session.Screen();
  EXPECT_EQ(session.Screen().substr(continued, prompted - continued).find("hunter2"),
            std::string::npos)
      << session.Screen();

  EndClientAndJobControl(session, continued);
  EXPECT_EQ(server.WaitForPeerClose(), "AUTH hunter2\r\nQUIT\r\nQUIT\r\n");
}

TEST(PtyTest, LineBeingTypedComesBackAfterCtrlZAndFg) {
  ScriptedServer server(Replies({"+abc\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession session(JobControlShell());
  const std::size_t started = StartClientUnderJobControl(session, server.Port());
  ASSERT_NE(started, std::string::npos) << session.Screen();
  const std::size_t prompted = AtFirstPrompt(session, started);
  ASSERT_NE(prompted, std::string::npos) << session.Screen();
  session.Type("ECHO ab");
  const std::size_t continued = StopAndContinue(session, server.Port(), "ECHO ab", prompted);
  ASSERT_NE(continued, std::string::npos) << session.Screen();

  // The prompt and the line typed so far are shown again, and editing goes on where it was.
  const std::size_t redrawn = session.WaitFor("ECHO ab", continued);
  ASSERT_NE(redrawn, std::string::npos) << session.Screen();
  session.Type("c\r");
  const std::size_t answered = session.WaitFor("+abc", redrawn);
  ASSERT_NE(answered, std::string::npos) << session.Screen();

  EndClientAndJobControl(session, answered);
  EXPECT_EQ(server.WaitForPeerClose(), "ECHO abc\r\nQUIT\r\nQUIT\r\n");
}

// A signal sent to the client, at either prompt: it ends the client alone, as the signal does,
// and the terminal is as it was before.
struct SignalCase {
  int signalNumber;
  bool atPasswordPrompt;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& param) {
  return out << ::strsignal(param.signalNumber)
             << (param.atPasswordPrompt ? " at the password prompt" : " at the prompt");
}

class PtySignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PtySignalTest, EndsTheClientAloneAndRestoresTheTerminal) {
  const SignalCase& param = GetParam();
  ScriptedServer server;
  PtySession session(PlainParent(server.Port()));
  const std::size_t asked = session.WaitFor(texts::kAskPassword);
  ASSERT_NE(asked, std::string::npos) << session.Screen();
  if (param.atPasswordPrompt) {
    ASSERT_TRUE(session.WaitForSettings(&HidesAnswer));
  } else {
    session.Type("\r");
    ASSERT_NE(AtEditorPrompt(session, asked), std::string::npos) << session.Screen();
  }

  const pid_t client = session.WaitForChild();
  ASSERT_GT(client, 0);
  ASSERT_EQ(::kill(client, param.signalNumber), 0);
  const std::string ended = "client ended: " + std::to_string(128 + param.signalNumber);
  EXPECT_NE(session.WaitFor(ended, asked), std::string::npos) << session.Screen();
  EXPECT_EQ(session.WaitForExit(), 0) << "the parent did not survive";
  EXPECT_EQ(session.Settings().c_lflag & kLineModes, session.Initial().c_lflag & kLineModes);
}

INSTANTIATE_TEST_SUITE_P(Signals, PtySignalTest,
                         ::testing::Values(SignalCase{SIGTERM, false}, SignalCase{SIGHUP, false},
                                           SignalCase{SIGINT, false}, SignalCase{SIGTERM, true},
                                           SignalCase{SIGHUP, true}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(::sigabbrev_np(info.param.signalNumber)) +
                                  (info.param.atPasswordPrompt ? "AtPasswordPrompt" : "AtPrompt");
                         });

TEST(PtyTest, CtrlDOnAnEmptyLineLeavesTheQuitReplyOnALineOfItsOwn) {
  ScriptedServer server(Replies({"+OK\r\n", "+OK\r\n"}));
  PtySession session(Client(server.Port()));
  const std::size_t prompted = AtFirstPrompt(session);
  ASSERT_NE(prompted, std::string::npos) << session.Screen();
  session.Type("\x04");  // the end-of-input key
  const std::size_t farewell = session.WaitFor(kFarewellShown, prompted);
  ASSERT_NE(farewell, std::string::npos) << session.Screen();
  const std::string_view screen = session.Screen();
  const std::size_t reply = screen.rfind("+OK\r\n", farewell);
  ASSERT_GT(reply, prompted) << screen;
  EXPECT_EQ(screen.substr(reply - 2, 2), "\r\n") << screen;
  EXPECT_EQ(session.WaitForExit(), 0);
}

// Keys typed at the prompt, and the words they make: what the line editor passes on. The bell
// never rings.
struct TypedLineCase {
  const char* name;
  std::string keys;
  std::vector<std::string> words;
};

std::ostream& operator<<(std::ostream& out, const TypedLineCase& param) {
  return out << param.name;
}

class PtyTypedLineTest : public ::testing::TestWithParam<TypedLineCase> {};

TEST_P(PtyTypedLineTest, ReachesTheServerAsTyped) {
  const TypedLineCase& param = GetParam();
  ScriptedServer server(Replies({"+done\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession shell(Client(server.Port()));
  const std::size_t prompted = AtFirstPrompt(shell);
  ASSERT_NE(prompted, std::string::npos) << shell.Screen();
  shell.Type(param.keys + "\r");
  const std::size_t answered = shell.WaitFor("+done", prompted);
  ASSERT_NE(answered, std::string::npos) << shell.Screen();
  EXPECT_EQ(shell.Screen().substr(prompted, answered - prompted).find('\a'), std::string::npos)
      << "the bell rang";
  shell.Type("\r");
  EXPECT_EQ(shell.WaitForExit(), 0);

  std::string request = param.words.front();
  for (std::size_t i = 1; i < param.words.size(); ++i) {
    request.append(" ").append(corvane::CorvaneClient::QuoteIfNeeded(param.words[i]));
  }
  EXPECT_EQ(server.WaitForPeerClose(), request + "\r\nQUIT\r\nQUIT\r\n");
}

const std::string kReplacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Keys, PtyTypedLineTest,
    ::testing::Values(
        TypedLineCase{"TabIsPartOfTheWord", "ECHO a\tb", {"ECHO", "a\tb"}},
        // Two, three and four bytes; a stray continuation byte; a sequence cut short by an ASCII
        // letter; a lead byte that can begin no character; a surrogate's encoding.
        TypedLineCase{
            "Utf8IsDecoded",
            "ECHO \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \x80 \xe2\x82x \xff \xed\xa0\x80",
            {"ECHO", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", kReplacement, kReplacement + "x",
             kReplacement, kReplacement + kReplacement + kReplacement}}),
    [](const ::testing::TestParamInfo<TypedLineCase>& info) { return info.param.name; });

}  // namespace
