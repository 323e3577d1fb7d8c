#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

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
  ASSERT_NE(session.WaitFor(texts::kAskPassword, started), std::string::npos) << session.Screen();
  session.Type("hal");  // the terminal drops it with the stop
  const std::size_t continued =
      StopAndContinue(session, server.Port(), texts::kAskPassword, started);
  ASSERT_NE(continued, std::string::npos) << session.Screen();

  // The prompt is shown again and the answer read afresh, with echo off in canonical mode: the
  // hidden answer, not the job-control shell's own editing.
  const std::size_t askedAgain = session.WaitFor(texts::kAskPassword, continued);
  ASSERT_NE(askedAgain, std::string::npos) << "the prompt is not shown again\n" << session.Screen();
  EXPECT_TRUE(session.WaitForSettings(&HidesAnswer)) << "echo is not off again after fg";
  session.Type("hunter2\r");
  const std::size_t prompted = session.WaitFor(texts::kPrompt, askedAgain);
  ASSERT_NE(prompted, std::string::npos) << session.Screen();
  EXPECT_EQ(session.Screen().substr(continued, prompted - continued).find("hunter2"),
            std::string::npos)
      << session.Screen();

  EndClientAndJobControl(session, askedAgain);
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

// The client in a session of its own, so that the pseudo-terminal it reads and writes is not its
// controlling terminal; its parent says how it ended.
Command ClientInASessionOfItsOwn(std::uint16_t port) {
  return {{"/bin/sh", "-c", R"(setsid "$0" --port "$1"; echo "client ended: $?")",
           CORVANE_CLIENT_PATH, std::to_string(port)},
          {"TERM=xterm"}};
}

// A signal sent to the client, at either prompt: it ends the client alone, as the signal does,
// and the terminal is as it was before. No job control applies to a terminal that is not the
// controlling one, so that one is put back too.
struct SignalCase {
  int signalNumber;
  bool atPasswordPrompt;
  bool sessionOfItsOwn = false;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& param) {
  return out << ::strsignal(param.signalNumber)
             << (param.atPasswordPrompt ? " at the password prompt" : " at the prompt")
             << (param.sessionOfItsOwn ? " in a session of its own" : "");
}

std::string SignalCaseName(const ::testing::TestParamInfo<SignalCase>& info) {
  return std::string(::sigabbrev_np(info.param.signalNumber)) +
         (info.param.atPasswordPrompt ? "AtPasswordPrompt" : "AtPrompt");
}

class PtySignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(PtySignalTest, EndsTheClientAloneAndRestoresTheTerminal) {
  const SignalCase& param = GetParam();
  ScriptedServer server;
  PtySession session(param.sessionOfItsOwn ? ClientInASessionOfItsOwn(server.Port())
                                           : PlainParent(server.Port()));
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
                         &SignalCaseName);

INSTANTIATE_TEST_SUITE_P(NotControllingTerminal, PtySignalTest,
                         ::testing::Values(SignalCase{SIGTERM, true, true},
                                           SignalCase{SIGTERM, false, true},
                                           SignalCase{SIGHUP, true, true},
                                           SignalCase{SIGINT, false, true}),
                         &SignalCaseName);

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

// The client on a terminal whose IUTF8 flag is off.
Command ClientWithoutIutf8(std::uint16_t port) {
  return {{"/bin/sh", "-c", R"(stty -iutf8 && exec "$0" --port "$1")", CORVANE_CLIENT_PATH,
           std::to_string(port)},
          {"TERM=xterm"}};
}

struct ErasedCharacterCase {
  const char* name;
  std::string character;
};

std::ostream& operator<<(std::ostream& out, const ErasedCharacterCase& param) {
  return out << param.name;
}

class PtyPasswordEraseTest : public ::testing::TestWithParam<ErasedCharacterCase> {};

// Backspace at the password prompt erases the whole character before it, whatever the
// terminal's IUTF8 flag says; the flag is as it was afterwards.
TEST_P(PtyPasswordEraseTest, BackspaceErasesAWholeCharacter) {
  ScriptedServer server(Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession session(ClientWithoutIutf8(server.Port()));
  const std::size_t asked = session.WaitFor(texts::kAskPassword);
  ASSERT_NE(asked, std::string::npos) << session.Screen();
  ASSERT_TRUE(session.WaitForSettings(&HidesAnswer));
  session.Type("p" + GetParam().character + "\x7f" + "w\r");
  ASSERT_NE(AtEditorPrompt(session, asked), std::string::npos) << session.Screen();
  session.Type("\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Screen();
  EXPECT_EQ(session.Settings().c_iflag & IUTF8, 0u) << "IUTF8 is not off again";
  EXPECT_EQ(server.WaitForPeerClose(), "AUTH pw\r\nQUIT\r\nQUIT\r\n");
}

INSTANTIATE_TEST_SUITE_P(Characters, PtyPasswordEraseTest,
                         ::testing::Values(ErasedCharacterCase{"TwoBytes", "\xc3\xa9"},
                                           ErasedCharacterCase{"ThreeBytes", "\xe2\x82\xac"},
                                           ErasedCharacterCase{"FourBytes", "\xf0\x9f\x98\x80"}),
                         [](const ::testing::TestParamInfo<ErasedCharacterCase>& info) {
                           return info.param.name;
                         });

// Waits until a whole line waits in the input queue of the terminal that pid reads; false if
// none came in time.
bool LineQueuedFor(pid_t pid) {
  const std::string input = "/proc/" + std::to_string(pid) + "/fd/0";
  const UniqueFd terminal(::open(input.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK));
  if (terminal.Get() < 0) return false;
  pollfd p{terminal.Get(), POLLIN, 0};
  return ::poll(&p, 1, 10'000) > 0;
}

// A stop the shell does not see (SIGSTOP), and keys typed while stopped: after the continue
// the prompt is shown again and what was typed before it is discarded, a whole line included.
TEST(PtyTest, PasswordTypedWhileStoppedIsDiscardedAndAskedAgain) {
  ScriptedServer server(Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession session(PlainParent(server.Port()));
  const std::size_t asked = session.WaitFor(texts::kAskPassword);
  ASSERT_NE(asked, std::string::npos) << session.Screen();
  ASSERT_TRUE(session.WaitForSettings(&HidesAnswer));
  const pid_t client = session.WaitForChild();
  ASSERT_GT(client, 0);

  ASSERT_EQ(::kill(client, SIGSTOP), 0);
  session.Type("stale\r");
  ASSERT_TRUE(LineQueuedFor(client));
  ASSERT_EQ(::kill(client, SIGCONT), 0);

  const std::size_t askedAgain = session.WaitFor(texts::kAskPassword, asked);
  ASSERT_NE(askedAgain, std::string::npos) << "the prompt is not shown again\n" << session.Screen();
  ASSERT_TRUE(session.WaitForSettings(&HidesAnswer));
  session.Type("hunter2\r");
  const std::size_t prompted = session.WaitFor(texts::kPrompt, askedAgain);
  ASSERT_NE(prompted, std::string::npos) << session.Screen();
  ASSERT_TRUE(session.WaitForSettings(&EditsLine));
  session.Type("\r");
  EXPECT_NE(session.WaitFor("client ended: 0", prompted), std::string::npos) << session.Screen();
  EXPECT_EQ(server.WaitForPeerClose(), "AUTH hunter2\r\nQUIT\r\nQUIT\r\n");
}

// Ctrl-Z, bg, fg at the password prompt: in the background the client stops for input without
// touching the terminal, and in the foreground again it asks afresh with echo off.
TEST(PtyTest, PasswordPromptIsAskedAgainAfterBgAndFg) {
  ScriptedServer server(Replies({"+OK\r\n", "+OK\r\n", "+OK\r\n"}));
  PtySession session(JobControlShell());
  // The job-control shell reports the stop for input at once, not at its next prompt.
  ASSERT_NE(session.WaitFor(kJobShellPrompt), std::string::npos) << session.Screen();
  session.Type("set -b\r");
  const std::size_t started = StartClientUnderJobControl(session, server.Port());
  ASSERT_NE(started, std::string::npos) << session.Screen();
  const std::size_t asked = session.WaitFor(texts::kAskPassword, started);
  ASSERT_NE(asked, std::string::npos) << session.Screen();
  session.Type("\x1a");
  const std::size_t stopped = session.WaitFor("Stopped", asked);
  ASSERT_NE(session.WaitFor(kJobShellPrompt, stopped), std::string::npos) << session.Screen();
  session.Type("bg\r");
  const std::size_t waiting = session.WaitFor("Stopped", stopped);
  ASSERT_NE(waiting, std::string::npos) << session.Screen();
  session.Type("fg\r");  // read whether or not the prompt is shown again after the report
  const std::size_t continued = session.WaitFor(ClientCommandLine(server.Port()), waiting);
  ASSERT_NE(continued, std::string::npos) << session.Screen();

  const std::size_t askedAgain = session.WaitFor(texts::kAskPassword, continued);
  ASSERT_NE(askedAgain, std::string::npos) << "the prompt is not shown again\n" << session.Screen();
  ASSERT_TRUE(session.WaitForSettings(&HidesAnswer)) << "echo is not off again after fg";
  session.Type("hunter2\r");
  EndClientAndJobControl(session, askedAgain);
  EXPECT_EQ(session.Screen().find("hunter2", continued), std::string::npos) << session.Screen();
  EXPECT_EQ(server.WaitForPeerClose(), "AUTH hunter2\r\nQUIT\r\nQUIT\r\n");
}

}  // namespace
