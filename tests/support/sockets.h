#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small blocking-socket helpers shared by the test fixtures and the test server.
namespace corvane::testing {

// Owns one file descriptor; closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// A TCP socket listening on host (a numeric address or a resolvable name) and port (0 for an
// ephemeral one); throws std::runtime_error with the system's message on failure.
struct Listener {
  UniqueFd fd;
  std::uint16_t port = 0;
};
Listener ListenTcp(const std::string& host, std::uint16_t port, int backlog = 128);

// A blocking TCP connection to host:port; throws std::runtime_error on failure.
UniqueFd ConnectTcp(const std::string& host, std::uint16_t port);

// Writes all of data, retrying partial writes and EINTR, never raising SIGPIPE. False on failure.
bool SendAll(int fd, std::string_view data);

// One recv into buffer, retrying EINTR: the byte count, 0 at end of stream, -1 on failure.
long RecvSome(int fd, char* buffer, std::size_t size, int flags = 0);

// The system's message for errno value err, prefixed by what.
std::string SystemError(std::string_view what, int err);

}  // namespace corvane::testing
