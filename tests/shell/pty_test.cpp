#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <dirent.h>
#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "client/corvane_client.h"
#include "tests/shell/shell_texts.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sockets.h"
#include "tests/support/spawn.h"

// The shell on a real pseudo-terminal, typed at like a person would: the password is not
// echoed, echo comes back, CLS clears the screen, Ctrl-D and Tab do what they say, and signals
// (Ctrl-C, Ctrl-Z, kill) reach the shell alone and leave the terminal as it was. For Ctrl-Z and
// fg the shell runs under an interactive job-control shell; for kill, under a plain parent.
namespace {

using corvane::testing::Replies;
using corvane::testing::ScriptedServer;
using corvane::testing::UniqueFd;
using corvane::testing::WaitForExitUntil;
using namespace std::chrono_literals;
namespace texts = corvane::testing::texts;

constexpr std::string_view kClearSequence = "\x1b[H\x1b[2J";
constexpr std::string_view kJobShellPrompt = "jobs$ ";
constexpr std::string_view kFarewellShown = "Disconnected from server.";
constexpr tcflag_t kLineModes = ECHO | ICANON | ISIG | IEXTEN | ECHONL;

// The password answer is read line by line with echo off. A job-control shell's own line editing
// turns echo off as well, but reads key by key.
bool HidesAnswer(const termios& settings) {
  return (settings.c_lflag & (ECHO | ICANON)) == ICANON;
}

// The line editor reads key by key. It shows its prompt before it switches the terminal, and a
// key typed in between would be taken by the terminal's own line editing.
bool EditsLine(const termios& settings) {
  return (settings.c_lflag & ICANON) == 0;
}

// A program and its environment, run on the pseudo-terminal.
struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

std::string ClientCommandLine(std::uint16_t port) {
  return std::string(CORVANE_CLIENT_PATH) + " --port " + std::to_string(port);
}

Command Client(std::uint16_t port) {
  return {{CORVANE_CLIENT_PATH, "--port", std::to_string(port)}, {"TERM=xterm"}};
}

// An interactive shell with job control, its start-up files and history left out.
Command JobControlShell() {
  return {{"/bin/bash", "--norc", "--noprofile", "+o", "history", "-i"},
          {"TERM=xterm", "PS1=" + std::string(kJobShellPrompt), "INPUTRC=/dev/null",
           "PATH=/usr/bin:/bin"}};
}

// A parent without job control, in the client's process group, that says how the client ended.
Command PlainParent(std::uint16_t port) {
  return {{"/bin/sh", "-c", R"("$0" --port "$1"; echo "client ended: $?")", CORVANE_CLIENT_PATH,
           std::to_string(port)},
          {"TERM=xterm"}};
}

// The command as the session leader of a new pseudo-terminal. The test keeps the terminal's own
// side open too, so that its settings can be read while and after the programs run.
class PtySession {
 public:
  explicit PtySession(const Command& command) {
    int master = -1;
    int slave = -1;
    winsize size{24, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    master_ = UniqueFd(master);
    slave_ = UniqueFd(slave);
    ::tcgetattr(slave, &initial_);

    // Everything the child needs is made before fork: after it, only exec-safe calls.
    std::vector<const char*> argv;
    for (const std::string& arg : command.argv) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    std::vector<const char*> envp;
    for (const std::string& entry : command.env) envp.push_back(entry.c_str());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(master);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGINT, SIG_DFL);
      if (::login_tty(::dup(slave)) != 0) ::_exit(126);
      ::execve(argv[0], const_cast<char* const*>(argv.data()),
               const_cast<char* const*>(envp.data()));
      ::_exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      WaitForExitUntil(pid_, std::chrono::steady_clock::now() + 5s);
    }
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Type(std::string_view keys) {
    ASSERT_EQ(::write(master_.Get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads the screen output until it holds needle after position from; returns where the
  // needle ends, or npos when it did not come in time.
  std::size_t WaitFor(std::string_view needle, std::size_t from = 0) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      const std::size_t at = screen_.find(needle, from);
      if (at != std::string::npos) return at + needle.size();
      if (std::chrono::steady_clock::now() >= deadline) return std::string::npos;
      ReadScreen(50ms);
    }
  }

  // Reads the screen output until the terminal's settings pass the test; false when they did
  // not in time.
  bool WaitForSettings(bool (*test)(const termios&)) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      if (test(Settings())) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      ReadScreen(5ms);
    }
  }

  // The exit status (128 + signal for a signal), or -1 if the session leader did not end in
  // time. The screen output is read meanwhile, so that the programs never block writing it.
  int WaitForExit() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      const auto status = WaitForExitUntil(pid_, std::chrono::steady_clock::now());
      if (status.has_value()) {
        exited_ = true;
        return *status;
      }
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      ReadScreen(5ms);
    }
  }

  // The pid of the session leader's child, once it has one.
  pid_t WaitForChild() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      if (const pid_t child = ChildOf(pid_); child > 0) return child;
      if (std::chrono::steady_clock::now() >= deadline) return -1;
      ReadScreen(5ms);
    }
  }

  termios Settings() const {
    termios settings{};
    ::tcgetattr(slave_.Get(), &settings);
    return settings;
  }
  const termios& Initial() const { return initial_; }
  bool EchoOn() const { return (Settings().c_lflag & ECHO) != 0; }

  const std::string& Screen() const { return screen_; }

 private:
  void ReadScreen(std::chrono::milliseconds wait) {
    pollfd p{master_.Get(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
      char buffer[1024];
      const ssize_t n = ::read(master_.Get(), buffer, sizeof buffer);
      if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  static pid_t ChildOf(pid_t parent) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (const dirent* entry = ::readdir(proc)) {
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (name) state ppid ...: the name may hold blanks and parentheses.
      const std::size_t end = line.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream fields(line.substr(end + 1));
      std::string state;
      pid_t ppid = 0;
      if (fields >> state >> ppid && ppid == parent) {
        found = static_cast<pid_t>(std::stol(entry->d_name));
        break;
      }
    }
    ::closedir(proc);
    return found;
  }

  UniqueFd master_;
  UniqueFd slave_;
  termios initial_{};
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
};

// Waits for the prompt "> " after from, and for the line editor to take the keys; returns where
// the prompt ends (npos if either did not come).
std::size_t AtEditorPrompt(PtySession& session, std::size_t from) {
  const std::size_t prompted = session.WaitFor(texts::kPrompt, from);
  if (prompted == std::string::npos || !session.WaitForSettings(&EditsLine)) {
    return std::string::npos;
  }
  return prompted;
}

// Answers the password prompt with nothing; returns where the first prompt "> " ends (npos if
// it did not come).
std::size_t AtFirstPrompt(PtySession& session, std::size_t from = 0) {
  const std::size_t asked = session.WaitFor(texts::kAskPassword, from);
  if (asked == std::string::npos) return asked;
  session.Type("\r");
  return AtEditorPrompt(session, asked);
}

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

// Under a job-control shell: starts the client; returns where its command line was typed (npos
// if the shell did not prompt).
std::size_t StartClientUnderJobControl(PtySession& session, std::uint16_t port) {
  const std::size_t prompted = session.WaitFor(kJobShellPrompt);
  if (prompted != std::string::npos) session.Type(ClientCommandLine(port) + "\r");
  return prompted;
}

// Stops the client with Ctrl-Z once the screen holds `until` after `from`, and continues it with
// fg. Returns where the fg output ends (npos if anything did not come).
std::size_t StopAndContinue(PtySession& session, std::uint16_t port, std::string_view until,
                            std::size_t from) {
  const std::size_t reached = session.WaitFor(until, from);
  if (reached == std::string::npos) return reached;
  session.Type("\x1a");  // the terminal's suspend character
  const std::size_t stopped = session.WaitFor("Stopped", reached);
  if (stopped == std::string::npos) return stopped;
  const std::size_t prompted = session.WaitFor(kJobShellPrompt, stopped);
  if (prompted == std::string::npos) return prompted;
  session.Type("fg\r");
  // fg names the job it continues.
  return session.WaitFor(ClientCommandLine(port), prompted);
}

// Ends the client with EXIT at its next prompt, then the job-control shell at its own.
void EndClientAndJobControl(PtySession& session, std::size_t from) {
  const std::size_t prompted = AtEditorPrompt(session, from);
  ASSERT_NE(prompted, std::string::npos) << session.Screen();
  session.Type("EXIT\r");
  const std::size_t ended = session.WaitFor(kFarewellShown, prompted);
  ASSERT_NE(ended, std::string::npos) << session.Screen();
  ASSERT_NE(session.WaitFor(kJobShellPrompt, ended), std::string::npos) << session.Screen();
  session.Type("exit\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Screen();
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
