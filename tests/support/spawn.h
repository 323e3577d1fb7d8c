#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/sockets.h"

// Starts a child process with its standard streams on the given descriptors (-1: inherited), the
// default signal dispositions and mask, and no other descriptor of this process. Throws
// std::runtime_error when it cannot be started.
namespace corvane::testing {

// A pipe, both ends close-on-exec; throws std::runtime_error on failure.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
};
Pipe MakePipe();

pid_t SpawnProcess(const std::string& path, const std::vector<std::string>& args, int stdinFd,
                   int stdoutFd, int stderrFd);

// The exit code in a wait status, or 128 + the signal that ended the child.
int ExitStatusOf(int waitStatus);

// Waits for the child and returns ExitStatusOf its status (-1 if it cannot be waited for).
int WaitForExit(pid_t pid);

// Like WaitForExit, but gives up at deadline (then nullopt; the child is left running).
std::optional<int> WaitForExitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Milliseconds from now to deadline, 0 once it has passed.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace corvane::testing
