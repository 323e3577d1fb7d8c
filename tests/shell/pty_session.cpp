/*
 * Runs a program on a pseudo-terminal and lets a test act as the person at the keyboard. The
 * constructor forks the command onto the terminal; from then on Type writes keys to the master
 * side, and the waiting methods collect output from it into one growing screen text. Positions in
 * that text tie the steps together: a wait returns where its match ends, and the next wait starts
 * there, so older output is not matched twice. The free functions at the end chain such waits into
 * whole dialogues with the client and the job-control shell.
 */
#include "tests/shell/pty_session.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utmp.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/shell/shell_texts.h"
#include "tests/support/spawn.h"

namespace corvane::testing {

using namespace std::chrono_literals;

bool HidesAnswer(const termios& settings) {
  // Both bits are masked and compared with ICANON alone, so echo must be off and line mode on.
  // With both set, or both clear as under a line editor, the result is false.
  return (settings.c_lflag & (ECHO | ICANON)) == ICANON;
}

bool EditsLine(const termios& settings) {
  return (settings.c_lflag & ICANON) == 0;
}

std::string ClientCommandLine(std::uint16_t port) {
  // Quoted, so that a path with blanks in it stays one word.
  std::string quoted = "'";
  for (const char c : std::string_view(CORVANE_CLIENT_PATH)) {
    // Nothing can be escaped inside single quotes, so a quote in the path closes the quoted part,
    // adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "' --port " + std::to_string(port);
}

Command Client(std::uint16_t port) {
  return {{CORVANE_CLIENT_PATH, "--port", std::to_string(port)}, {"TERM=xterm"}};
}

Command JobControlShell() {
  // The environment is replaced, not extended. PS1 fixes the prompt that the waits search for, and
  // INPUTRC keeps a user's key bindings out.
  return {{"/bin/bash", "--norc", "--noprofile", "+o", "history", "-i"},
          {"TERM=xterm", "PS1=" + std::string(kJobShellPrompt), "INPUTRC=/dev/null",
           "PATH=/usr/bin:/bin"}};
}

Command PlainParent(std::uint16_t port) {
  // The shell hands the arguments after the script to it as $0 and $1, so the path needs no
  // quoting here. The echo comes last, so the parent itself ends with 0 however the client ended.
  return {{"/bin/sh", "-c", R"("$0" --port "$1"; echo "client ended: $?")", CORVANE_CLIENT_PATH,
           std::to_string(port)},
          {"TERM=xterm"}};
}

PtySession::PtySession(const Command& command) {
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
  // The pointers borrow from the strings in command, which must stay unchanged until execve. Both
  // arrays end with a null pointer, as execve requires.
  for (const std::string& arg : command.argv) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  std::vector<const char*> envp;
  for (const std::string& entry : command.env) envp.push_back(entry.c_str());
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master);
    // Blocked and ignored signals stay so across execve. Clearing the mask and resetting SIGINT
    // keeps the test runner's own state from deciding how the program reacts to Ctrl-C.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGINT, SIG_DFL);
    // login_tty starts a new session, makes the terminal its controlling one and puts it on
    // standard input, output and error. Exit status 126 means that this failed, 127 that the
    // program could not be started.
    if (::login_tty(::dup(slave)) != 0) ::_exit(126);
    ::execve(argv[0], const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
    ::_exit(127);
  }
}

PtySession::~PtySession() {
  // Once the exit status has been collected, the pid may belong to another process, so it must not
  // be signalled any more.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    WaitForExitUntil(pid_, std::chrono::steady_clock::now() + 5s);
  }
}

void PtySession::Type(std::string_view keys) {
  // A failed assertion here marks the test as failed and leaves only this method; the caller goes
  // on.
  ASSERT_EQ(::write(master_.Get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

std::size_t PtySession::WaitFor(std::string_view needle, std::size_t from) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    // The search covers everything from that position again after each read, so a needle split
    // over two reads is still found, as is one that was read earlier. A match of six characters at
    // 100 returns 106.
    const std::size_t at = screen_.find(needle, from);
    if (at != std::string::npos) return at + needle.size();
    if (std::chrono::steady_clock::now() >= deadline) return std::string::npos;
    ReadScreen(50ms);
  }
}

bool PtySession::WaitForSettings(bool (*test)(const termios&)) {
  // A change of settings sends no notice, so they are queried again after each short read.
  return WaitUntil([&] { return test(Settings()); });
}

bool PtySession::WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ReadScreen(5ms);
  }
}

int PtySession::WaitForExit() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    // A deadline of now makes this a single check, so that the loop can return to draining the
    // screen between checks.
    const auto status = WaitForExitUntil(pid_, std::chrono::steady_clock::now());
    if (status.has_value()) {
      exited_ = true;
      return *status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    ReadScreen(5ms);
  }
}

pid_t PtySession::WaitForChild() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    if (const pid_t child = ChildOf(pid_); child > 0) return child;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    ReadScreen(5ms);
  }
}

termios PtySession::Settings() const {
  termios settings{};
  ::tcgetattr(slave_.Get(), &settings);
  return settings;
}

void PtySession::Resize(unsigned short rows, unsigned short columns) {
  const winsize size{rows, columns, 0, 0};
  ASSERT_EQ(::ioctl(master_.Get(), TIOCSWINSZ, &size), 0);
}

void PtySession::ReadScreen(std::chrono::milliseconds wait) {
  pollfd p{master_.Get(), POLLIN, 0};
  // The wait is an upper limit: poll returns as soon as output is there, and the read then takes
  // what is ready, up to the buffer's size.
  if (::poll(&p, 1, static_cast<int>(wait.count())) > 0) {
    char buffer[1024];
    const ssize_t n = ::read(master_.Get(), buffer, sizeof buffer);
    if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
  }
}

pid_t PtySession::ChildOf(pid_t parent) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  pid_t found = -1;
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    // A process can end between the directory listing and this read; it is then skipped.
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks and parentheses.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) continue;
    // For "812 (a) b) S 800" the text after the last parenthesis is " S 800", which gives state S
    // and parent 800.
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

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  const std::size_t end = line.rfind(')');
  // The state letter follows the parenthesis and one blank: in "812 (sh) T 800" the parenthesis is
  // at 7 and T at 9.
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

std::size_t AtEditorPrompt(PtySession& session, std::size_t from) {
  const std::size_t prompted = session.WaitFor(texts::kPrompt, from);
  if (prompted == std::string::npos || !session.WaitForSettings(&EditsLine)) {
    return std::string::npos;
  }
  return prompted;
}

std::size_t AtFirstPrompt(PtySession& session, std::size_t from) {
  const std::size_t asked = session.WaitFor(texts::kAskPassword, from);
  if (asked == std::string::npos) return asked;
  session.Type("\r");
  return AtEditorPrompt(session, asked);
}

std::size_t StartClientUnderJobControl(PtySession& session, std::uint16_t port) {
  const std::size_t prompted = session.WaitFor(kJobShellPrompt);
  // The position returned lies before the echoed command line, so later searches from it cover all
  // that the client prints.
  if (prompted != std::string::npos) session.Type(ClientCommandLine(port) + "\r");
  return prompted;
}

std::size_t StopAndContinue(PtySession& session, std::uint16_t port, std::string_view until,
                            std::size_t from) {
  const std::size_t reached = session.WaitFor(until, from);
  if (reached == std::string::npos) return reached;
  session.Type("\x1a");  // the terminal's suspend character
  const std::size_t stopped = session.WaitFor("Stopped", reached);
  if (stopped == std::string::npos) return stopped;
  // The report of the stop names the command line as well. Searching for fg's output only after
  // this prompt keeps that earlier mention from matching.
  const std::size_t prompted = session.WaitFor(kJobShellPrompt, stopped);
  if (prompted == std::string::npos) return prompted;
  session.Type("fg\r");
  // fg names the job it continues.
  return session.WaitFor(ClientCommandLine(port), prompted);
}

void EndClientAndJobControl(PtySession& session, std::size_t from) {
  const std::size_t prompted = AtEditorPrompt(session, from);
  ASSERT_NE(prompted, std::string::npos) << session.Screen();
  session.Type("EXIT\r");
  const std::size_t ended = session.WaitFor(kFarewellShown, prompted);
  ASSERT_NE(ended, std::string::npos) << session.Screen();
  ASSERT_NE(session.WaitFor(kJobShellPrompt, ended), std::string::npos) << session.Screen();
  session.Type("exit\r");
  // A bare exit passes on the status of the last command, so 0 here also means that the client
  // ended with 0.
  EXPECT_EQ(session.WaitForExit(), 0) << session.Screen();
}

}  // namespace corvane::testing
