#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/sockets.h"

// The shell on a real pseudo-terminal, typed at like a person would, under the program that runs
// it: the client itself, an interactive job-control shell, or a plain parent.
namespace corvane::testing {

inline constexpr std::string_view kClearSequence = "\x1b[H\x1b[2J";
inline constexpr std::string_view kJobShellPrompt = "jobs$ ";
inline constexpr std::string_view kFarewellShown = "Disconnected from server.";
inline constexpr tcflag_t kLineModes = ECHO | ICANON | ISIG | IEXTEN | ECHONL;

// The password answer is read line by line with echo off. A job-control shell's own line editing
// turns echo off as well, but reads key by key.
bool HidesAnswer(const termios& settings);

// The line editor reads key by key. It shows its prompt before it switches the terminal, and a
// key typed in between would be taken by the terminal's own line editing.
bool EditsLine(const termios& settings);

// A program and its environment, run on the pseudo-terminal.
struct Command {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};

// The client's command line as typed into a shell, its path quoted.
std::string ClientCommandLine(std::uint16_t port);
Command Client(std::uint16_t port);
// An interactive shell with job control, its start-up files and history left out.
Command JobControlShell();
// A parent without job control, in the client's process group, that says how the client ended.
Command PlainParent(std::uint16_t port);

// The command as the session leader of a new pseudo-terminal of 24 rows and 80 columns. The
// test keeps the terminal's own side open too, so that its settings can be read while and after
// the programs run.
class PtySession {
 public:
  explicit PtySession(const Command& command);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Type(std::string_view keys);

  // Reads the screen output until it holds needle after position from; returns where the
  // needle ends, or npos when it did not come in time.
  std::size_t WaitFor(std::string_view needle, std::size_t from = 0);

  // Reads the screen output until the terminal's settings pass the test; false when they did
  // not in time.
  bool WaitForSettings(bool (*test)(const termios&));

  // Reads the screen output until done() holds; false when it did not in time.
  bool WaitUntil(const std::function<bool()>& done);

  // The exit status (128 + signal for a signal), or -1 if the session leader did not end in
  // time. The screen output is read meanwhile, so that the programs never block writing it.
  int WaitForExit();

  // The pid of the session leader's child, once it has one.
  pid_t WaitForChild();

  // A new window size, as a terminal emulator sets it: the foreground gets SIGWINCH.
  void Resize(unsigned short rows, unsigned short columns);

  termios Settings() const;
  const termios& Initial() const { return initial_; }
  bool EchoOn() const { return (Settings().c_lflag & ECHO) != 0; }

  const std::string& Screen() const { return screen_; }

 private:
  void ReadScreen(std::chrono::milliseconds wait);
  static pid_t ChildOf(pid_t parent);

  UniqueFd master_;
  UniqueFd slave_;
  termios initial_{};
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string screen_;
};

// The state letter of a process as /proc shows it ('T' when stopped), or '?' when unknown.
char ProcessState(pid_t pid);

// Waits for the prompt "> " after from, and for the line editor to take the keys; returns where
// the prompt ends (npos if either did not come).
std::size_t AtEditorPrompt(PtySession& session, std::size_t from);

// Answers the password prompt with nothing; returns where the first prompt "> " ends (npos if
// it did not come).
std::size_t AtFirstPrompt(PtySession& session, std::size_t from = 0);

// Under a job-control shell: starts the client; returns where its command line was typed (npos
// if the shell did not prompt).
std::size_t StartClientUnderJobControl(PtySession& session, std::uint16_t port);

// Stops the client with Ctrl-Z once the screen holds `until` after `from`, and continues it with
// fg. Returns where the fg output ends (npos if anything did not come).
std::size_t StopAndContinue(PtySession& session, std::uint16_t port, std::string_view until,
                            std::size_t from);

// Ends the client with EXIT at its next prompt, then the job-control shell at its own.
void EndClientAndJobControl(PtySession& session, std::size_t from);

}  // namespace corvane::testing
