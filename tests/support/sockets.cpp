/*
 * Wraps the blocking socket calls used by the fixtures. Listening and connecting follow the same
 * path: Resolve turns host and port into a list of addresses, and OpenFirst tries them in order
 * with a new socket each until the given step succeeds. Failures during setup are thrown with the
 * system's message, while SendAll and RecvSome report theirs by return value and leave errno for
 * the caller.
 */
#include "tests/support/sockets.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace corvane::testing {

// The old descriptor is closed before the new one is stored, so fd must not be the one already
// held. Without an argument the object ends up empty.
void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string SystemError(std::string_view what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

namespace {

using AddrInfoPtr = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

AddrInfoPtr Resolve(const std::string& host, std::uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The service is the port in decimal, so AI_NUMERICSERV rules out a lookup of service names.
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  // getaddrinfo returns its own error codes, which need gai_strerror; SystemError would read them
  // as errno values.
  if (rc != 0) {
    throw std::runtime_error("cannot resolve " + host + ": " + gai_strerror(rc));
  }
  return AddrInfoPtr(found, &freeaddrinfo);
}

// Asks the socket itself, because after binding to port 0 only the system knows which port was
// chosen. Ports are in network byte order, hence ntohs.
std::uint16_t LocalPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error(SystemError("getsockname", errno));
  }
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// A socket for the first address that use(fd, address) accepts; throws with what and the last
// failure when none does.
template <typename Use>
UniqueFd OpenFirst(const std::string& what, const addrinfo* addresses, Use use) {
  int lastError = 0;
  for (const addrinfo* a = addresses; a != nullptr; a = a->ai_next) {
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (fd && use(fd.Get(), *a)) return fd;
    // Saved while fd is still open: its destructor closes the socket at the end of this pass and
    // could overwrite errno.
    lastError = errno;
  }
  throw std::runtime_error(SystemError(what, lastError));
}

}  // namespace

Listener ListenTcp(const std::string& host, std::uint16_t port, int backlog) {
  AddrInfoPtr addresses = Resolve(host, port, AI_PASSIVE);
  Listener listener;
  listener.fd =
      OpenFirst("cannot listen on " + host + ":" + std::to_string(port), addresses.get(),
                [&](int fd, const addrinfo& a) {
                  int on = 1;
                  // Lets a fixed port be bound again while old connections on it are still in
                  // TIME_WAIT.
                  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                  return ::bind(fd, a.ai_addr, a.ai_addrlen) == 0 && ::listen(fd, backlog) == 0;
                });
  listener.port = LocalPort(listener.fd.Get());
  return listener;
}

UniqueFd ConnectTcp(const std::string& host, std::uint16_t port) {
  AddrInfoPtr addresses = Resolve(host, port, 0);
  return OpenFirst("cannot connect to " + host + ":" + std::to_string(port), addresses.get(),
                   [](int fd, const addrinfo& a) {
                     int rc;
                     do {
                       rc = ::connect(fd, a.ai_addr, a.ai_addrlen);
                     } while (rc != 0 && errno == EINTR);
                     return rc == 0;
                   });
}

// The view shrinks by what each send accepts: if 4 of 10 bytes are taken, the next call offers 6.
// After false, part of the data may already have gone out. Empty data gives true without a system
// call.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long RecvSome(int fd, char* buffer, std::size_t size, int flags) {
  for (;;) {
    ssize_t n = ::recv(fd, buffer, size, flags);
    // Passes errno through untouched, so a caller using MSG_DONTWAIT can tell EAGAIN from a real
    // failure.
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

}  // namespace corvane::testing
