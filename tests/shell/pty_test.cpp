#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/shell/shell_texts.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sockets.h"
#include "tests/support/spawn.h"

// The shell on a real pseudo-terminal, typed at like a person would: the password is not
// echoed, echo comes back, CLS clears the screen, and Ctrl-C at the password prompt leaves the
// terminal as it was.
namespace {

using corvane::testing::Replies;
using corvane::testing::ScriptedServer;
using corvane::testing::UniqueFd;
using corvane::testing::WaitForExitUntil;
using namespace std::chrono_literals;
namespace texts = corvane::testing::texts;

constexpr std::string_view kClearSequence = "\x1b[H\x1b[2J";

// The shell as the session leader of a new pseudo-terminal. The test keeps the terminal's own
// side open too, so that its settings can be read before and after the shell ends.
class PtyShell {
 public:
  explicit PtyShell(std::uint16_t port) {
    int master = -1;
    int slave = -1;
    winsize size{24, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    master_ = UniqueFd(master);
    slave_ = UniqueFd(slave);

    // Everything the child needs is made before fork: after it, only exec-safe calls.
    const std::string portText = std::to_string(port);
    std::vector<const char*> argv = {CORVANE_CLIENT_PATH, "--port", portText.c_str(), nullptr};
    std::vector<const char*> envp = {"TERM=xterm", nullptr};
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
  ~PtyShell() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      WaitForExitUntil(pid_, std::chrono::steady_clock::now() + 5s);
    }
  }
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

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
      pollfd p{master_.Get(), POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        char buffer[1024];
        const ssize_t n = ::read(master_.Get(), buffer, sizeof buffer);
        if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }

  // The exit status (128 + signal for a signal), or -1 if the shell did not end in time.
  int WaitForExit() {
    const auto status = WaitForExitUntil(pid_, std::chrono::steady_clock::now() + 10s);
    exited_ = status.has_value();
    return status.value_or(-1);
  }

  bool EchoOn() const {
    termios settings{};
    ::tcgetattr(slave_.Get(), &settings);
    return (settings.c_lflag & ECHO) != 0;
  }

  const std::string& Screen() const { return screen_; }

 private:
  UniqueFd master_;
  UniqueFd slave_;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
};

TEST(PtyTest, PasswordIsNotEchoedEchoReturnsAndClsClears) {
  ScriptedServer server(Replies({"+OK\r\n", "+PONG\r\n", "+OK\r\n", "+OK\r\n"}));
  PtyShell shell(server.Port());
  ASSERT_TRUE(shell.EchoOn());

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
  PtyShell shell(server.Port());
  ASSERT_NE(shell.WaitFor(texts::kAskPassword), std::string::npos) << shell.Screen();
  ASSERT_FALSE(shell.EchoOn());

  shell.Type("half");
  shell.Type("\x03");  // the terminal's interrupt character
  EXPECT_EQ(shell.WaitForExit(), 128 + SIGINT);
  EXPECT_TRUE(shell.EchoOn());
}

}  // namespace
