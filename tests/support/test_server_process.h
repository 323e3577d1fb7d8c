#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>

// Starts the project's test server executable on an ephemeral loopback port for one test, and
// stops it when it goes out of scope.
namespace corvane::testing {

class TestServerProcess {
 public:
  // password empty: no AUTH needed.
  explicit TestServerProcess(const std::string& password = "");
  ~TestServerProcess();
  TestServerProcess(const TestServerProcess&) = delete;
  TestServerProcess& operator=(const TestServerProcess&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  int output_ = -1;    // the server's standard output, kept open so that it never writes to a void
  int lifeline_ = -1;  // the server's standard input; it stops when this closes
};

// The path of the test server executable, set at build time.
const char* TestServerPath();

}  // namespace corvane::testing
