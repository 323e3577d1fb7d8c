// The test server: an in-memory store for the tests and benchmarks of the client.
//   corvane_test_server [--port N] [--host ADDRESS] [--password PASSWORD] [--stop-on-stdin-close]
//   corvane_test_server --help
// Prints "listening on HOST:PORT" once bound (--port 0: an ephemeral port) and serves until
// SIGTERM or SIGINT, or, with --stop-on-stdin-close, until its standard input ends (so that a
// test that dies without stopping it leaves no server behind).

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/test_server/server.h"

namespace {

struct Options {
  std::string host = "127.0.0.1";
  long port = 0;
  std::optional<std::string> password;
  bool stopOnStdinClose = false;
};

constexpr const char* kUsage =
    "usage: corvane_test_server [--port N] [--host ADDRESS] [--password PW] "
    "[--stop-on-stdin-close]\n"
    "An in-memory key-value server for trying out and testing the client; its data lasts only\n"
    "as long as it runs.\n"
    "  --port N                port to listen on (default 0: any free port)\n"
    "  --host ADDRESS          address to listen on (default 127.0.0.1)\n"
    "  --password PW           clients must AUTH with PW before anything else\n"
    "  --stop-on-stdin-close   stop when standard input ends\n"
    "  --help                  show this text\n"
    "Prints \"listening on HOST:PORT\" once ready; stops on SIGTERM or SIGINT.\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "corvane_test_server: %s\n%s", problem, kUsage);
  return 2;
}

bool ParsePort(const char* text, long& port) {
  char* end = nullptr;
  errno = 0;
  port = std::strtol(text, &end, 10);
  return *text != '\0' && *end == '\0' && errno == 0 && port >= 0 && port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (option == "--stop-on-stdin-close") {
      options.stopOnStdinClose = true;
      continue;
    }
    if (option != "--port" && option != "--host" && option != "--password") {
      return Usage(("unknown option " + option).c_str());
    }
    if (i + 1 >= argc) return Usage(("missing value for " + option).c_str());
    const char* value = argv[++i];
    if (option == "--port") {
      if (!ParsePort(value, options.port)) return Usage("bad port");
    } else if (option == "--host") {
      options.host = value;
    } else if (*value != '\0') {
      options.password = value;  // an empty --password: none, as if not given
    }
  }

  // Blocked before any thread starts, so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    corvane::testserver::Server server(options.host, static_cast<std::uint16_t>(options.port),
                                       options.password);
    std::printf("listening on %s:%u\n", options.host.c_str(), unsigned{server.Port()});
    std::fflush(stdout);
    std::thread acceptor([&server] { server.Run(); });
    if (options.stopOnStdinClose) {
      std::thread([] {
        char buffer[256];
        while (read(STDIN_FILENO, buffer, sizeof buffer) > 0 || errno == EINTR) {
        }
        kill(getpid(), SIGTERM);
      }).detach();
    }
    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    acceptor.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvane_test_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
