/*
 * Starts child processes with posix_spawn and collects their exit status. SpawnProcess describes
 * the child's descriptors and signals in a SpawnSetup and returns the pid, which the caller hands
 * to one of the waiting functions. A successful wait reaps the child, so its pid must not be
 * waited for again. MakePipe supplies descriptors for the child's standard streams.
 */
#include "tests/support/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "tests/support/sockets.h"

extern char** environ;

namespace corvane::testing {

namespace {

// Frees the spawn attributes and file actions however SpawnProcess leaves.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Pipe MakePipe() {
  int fds[2];
  // O_CLOEXEC applies from creation, so a child started by another thread at that moment cannot
  // keep an end open. The copies made by dup2 in SpawnProcess do not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(SystemError("pipe", errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args, int stdinFd,
                   int stdoutFd, int stderrFd) {
  SpawnSetup setup;
  const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  const int sources[] = {stdinFd, stdoutFd, stderrFd};
  // The actions run in the child in the order added, so these copies must come before the closing
  // of everything from 3 up, which takes the sources with it.
  for (int i = 0; i < 3; ++i) {
    if (sources[i] >= 0) posix_spawn_file_actions_adddup2(&setup.actions, sources[i], targets[i]);
  }
  // Keeps sockets of the test (client connections, fixtures) out of the child, so that closing
  // them in the test really ends them.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, so these are set back to default explicitly.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  // Without these flags the mask and the default set stored above would have no effect.
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The pointers borrow from path and args, which outlive the call. By convention the first entry
  // is the program itself, and a null pointer must end the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) throw std::runtime_error(SystemError("cannot start " + path, rc));
  return pid;
}

int ExitStatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A child killed by SIGKILL (9) gives 137, the way shells report it.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return ExitStatusOf(status);
}

std::optional<int> WaitForExitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // Polls every 2 ms. The child is checked before the clock, so one that has already ended is
  // reported even if the deadline has passed.
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return ExitStatusOf(status);
    if (done < 0 && errno != EINTR) return -1;
    if (MillisecondsUntil(deadline) == 0) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  // The cast drops fractions: with 0.9 ms left the result is 0, and the deadline counts as
  // reached.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace corvane::testing
