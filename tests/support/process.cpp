#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "tests/support/sockets.h"
#include "tests/support/spawn.h"

namespace corvane::testing {

namespace {

// Blocks SIGPIPE on this thread while feeding a child that may exit without reading, and drops
// the one such a write left pending; the process's own disposition stays untouched.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigpipeBlock() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) {
      timespec zero{0, 0};
      sigtimedwait(&pipe_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
};

// Appends what one read gives to text; closes fd at end of stream or on failure.
void Drain(UniqueFd& fd, std::string& text) {
  char buffer[65536];
  ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
  if (n > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    fd.Reset();
  }
}

}  // namespace

ProcessResult RunProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::string& input, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Pipe in = MakePipe();
  Pipe out = MakePipe();
  Pipe err = MakePipe();
  pid_t pid = SpawnProcess(path, args, in.read.Get(), out.write.Get(), err.write.Get());
  in.read.Reset();
  out.write.Reset();
  err.write.Reset();
  fcntl(in.write.Get(), F_SETFL, O_NONBLOCK);

  SigpipeBlock sigpipeBlock;
  ProcessResult result;
  std::string_view toWrite = input;
  if (toWrite.empty()) in.write.Reset();
  bool timedOut = false;
  while (out.read || err.read) {
    pollfd fds[3];
    nfds_t count = 0;
    auto watch = [&](UniqueFd& fd, short events) {
      if (fd) fds[count++] = pollfd{fd.Get(), events, 0};
    };
    watch(out.read, POLLIN);
    watch(err.read, POLLIN);
    watch(in.write, POLLOUT);
    int ready = ::poll(fds, count, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = true;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == out.read.Get()) {
        Drain(out.read, result.out);
      } else if (fds[i].fd == err.read.Get()) {
        Drain(err.read, result.err);
      } else {
        ssize_t n = ::write(in.write.Get(), toWrite.data(), toWrite.size());
        if (n > 0) toWrite.remove_prefix(static_cast<std::size_t>(n));
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || toWrite.empty()) in.write.Reset();
      }
    }
  }
  in.write.Reset();

  // The output is closed; give the child what is left of the time to exit.
  std::optional<int> status;
  if (!timedOut) status = WaitForExitUntil(pid, deadline);
  if (!status) {
    ::kill(pid, SIGKILL);
    status = WaitForExit(pid);
  }
  result.exitStatus = *status;
  return result;
}

}  // namespace corvane::testing
