/*
 * Starts the test server as a child process, learns its port from its first output line and ends
 * it in the destructor. Two pipes link them: one carries the server's output, the other is held
 * open as its input so that it keeps running. The object holds both descriptors and the child
 * until it is destroyed.
 */
#include "tests/support/test_server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>

#include "tests/support/sockets.h"
#include "tests/support/spawn.h"

namespace corvane::testing {

const char* TestServerPath() {
  return CORVANE_TEST_SERVER_PATH;
}

namespace {

constexpr std::string_view kListening = "listening on ";

// Reads the server's first output line; empty if it ends or says nothing in time.
std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout) {
  // Fixed once, so that signals and partial reads do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text.substr(0, text.find('\n'));
}

std::uint16_t PortOf(const std::string& line) {
  std::size_t colon = line.rfind(':');
  // rfind from position 0 tests the prefix alone; the last colon starts the port, so "listening on
  // host:4000" gives 4000.
  if (line.rfind(kListening, 0) != 0 || colon == std::string::npos) return 0;
  try {
    unsigned long port = std::stoul(line.substr(colon + 1));
    return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
  } catch (const std::exception&) {
    // No digits, or a number too large for stoul; 0 tells the constructor that the start failed.
    return 0;
  }
}

// Ends the child: SIGTERM, then SIGKILL if it has not gone within a few seconds.
void Terminate(pid_t pid) {
  ::kill(pid, SIGTERM);
  if (!WaitForExitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
    ::kill(pid, SIGKILL);
    WaitForExit(pid);
  }
}

}  // namespace

TestServerProcess::TestServerProcess(const std::string& password) {
  Pipe output = MakePipe();
  // The server's input: it stops once this closes, even if this process dies without stopping it.
  Pipe lifeline = MakePipe();

  std::vector<std::string> args = {"--port", "0", "--stop-on-stdin-close"};
  if (!password.empty()) {
    args.push_back("--password");
    args.push_back(password);
  }
  pid_ = SpawnProcess(TestServerPath(), args, lifeline.read.Get(), output.write.Get(), -1);
  // With this copy closed, the read below sees the end of the output if the server dies early.
  output.write.Reset();
  lifeline.read.Reset();

  std::string line = ReadFirstLine(output.read.Get(), std::chrono::seconds(20));
  port_ = PortOf(line);
  if (port_ == 0) {
    // The destructor does not run when the constructor throws, so the child is ended here.
    Terminate(pid_);
    throw std::runtime_error(std::string("test server did not start: ") + TestServerPath() +
                             (line.empty() ? " printed nothing" : " printed '" + line + "'"));
  }
  output_ = output.read.Release();
  lifeline_ = lifeline.write.Release();
}

TestServerProcess::~TestServerProcess() {
  Terminate(pid_);
  ::close(output_);
  ::close(lifeline_);
}

}  // namespace corvane::testing
