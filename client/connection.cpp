#include "client/connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "client/cancellation.h"
#include "client/errors.h"

namespace corvane {
namespace {

std::string Describe(int error) {
  // Copied into a string at once, since a later strerror call may overwrite the buffer.
  return std::strerror(error);
}

std::string Endpoint(const std::string& host, std::int32_t port) {
  // Brackets keep the colons of an IPv6 address apart from the port: "::1" with 6379 gives
  // "[::1]:6379".
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// close is a cancellation point; here it must neither act (the callers are noexcept) nor leave
// the descriptor open.
void CloseSocket(int fd) noexcept {
  CancellationHeldOff heldOff;
  ::close(fd);
}

// Closes the socket of an attempt that fails, or whose thread is cancelled while it connects.
class AttemptSocket {
 public:
  explicit AttemptSocket(int fd) noexcept : fd_(fd) {}
  ~AttemptSocket() {
    if (fd_ >= 0) CloseSocket(fd_);
  }
  AttemptSocket(const AttemptSocket&) = delete;
  AttemptSocket& operator=(const AttemptSocket&) = delete;
  int Keep() noexcept { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Frees the whole list, so pointers into its nodes hold only while the AddrInfoList lives.
struct AddrInfoDeleter {
  void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoDeleter>;

// An address in text form is used as it is; any other host is resolved. Resolution stays
// cancellable: it may wait for as long as the resolver's modules take, and glibc releases what it
// holds when a thread is cancelled inside it.
AddrInfoList Resolve(const std::string& host, std::int32_t port) {
  std::string service = std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  // EAI_NONAME here means the host is not a numeric address, so only then is a name lookup made.
  if (rc == EAI_NONAME) {
    hints.ai_flags = AI_NUMERICSERV;
    rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  }
  if (rc != 0) {
    // The cause is in errno only for EAI_SYSTEM; the other codes have their own texts.
    std::string why = rc == EAI_SYSTEM ? Describe(errno) : gai_strerror(rc);
    throw CorvaneError("Cannot resolve host '" + host + "': " + why);
  }
  if (list == nullptr) throw CorvaneError("Cannot resolve host '" + host + "': no address");
  return AddrInfoList(list);
}

// One stream socket for both families: IPv6 in dual mode, IPv4 where there is no IPv6.
// The IPv4 target is then given as an IPv4-mapped IPv6 address.
int OpenSocket(const addrinfo& address, sockaddr_storage& target, socklen_t& targetLength) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    // The option must be off before connecting, or the socket would refuse IPv4-mapped targets.
    int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (address.ai_family == AF_INET6) {
      std::memcpy(&target, address.ai_addr, address.ai_addrlen);
      targetLength = address.ai_addrlen;
    } else {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(address.ai_addr);
      sockaddr_in6 mapped{};
      mapped.sin6_family = AF_INET6;
      // The port is already in network byte order and is copied unchanged.
      mapped.sin6_port = v4->sin_port;
      mapped.sin6_addr.s6_addr[10] = 0xff;
      mapped.sin6_addr.s6_addr[11] = 0xff;
      std::memcpy(&mapped.sin6_addr.s6_addr[12], &v4->sin_addr, 4);
      std::memcpy(&target, &mapped, sizeof mapped);
      targetLength = sizeof mapped;
    }
    return fd;
  }
  // Falls back only when the system lacks IPv6 and the target is IPv4; otherwise errno is left for
  // the caller to read.
  if (errno != EAFNOSUPPORT || address.ai_family != AF_INET) return -1;
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::memcpy(&target, address.ai_addr, address.ai_addrlen);
  targetLength = address.ai_addrlen;
  return fd;
}

// Blocks until the connect has succeeded or failed; returns 0 or the error.
int Connect(int fd, const sockaddr_storage& target, socklen_t length) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), length) == 0) return 0;
  if (errno != EINTR && errno != EINPROGRESS) return errno;
  // Interrupted: the connect goes on in the background; wait for its outcome.
  pollfd waiter{fd, POLLOUT, 0};
  // Waits without a time limit. Calling connect again would not give the outcome, only report an
  // attempt under way.
  while (::poll(&waiter, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  // Writability only says the attempt has ended; SO_ERROR tells how, with 0 for success.
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
  return error;
}

}  // namespace

TcpConnection::TcpConnection(const std::string& host, std::int32_t port) {
  if (port < 0 || port > 65535) {
    throw CorvaneError("Port " + std::to_string(port) + " is outside the range 0 to 65535");
  }
  AddrInfoList addresses = Resolve(host, port);
  int lastError = ECONNREFUSED;
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    sockaddr_storage target{};
    socklen_t targetLength = 0;
    int fd = OpenSocket(*address, target, targetLength);
    if (fd < 0) {
      lastError = errno;
      continue;
    }
    AttemptSocket attempt(fd);
    int error = Connect(fd, target, targetLength);
    if (error == 0) {
      socket_ = attempt.Keep();
      connected_ = true;
      return;
    }
    lastError = error;
  }
  throw SocketError(Describe(lastError) + " (" + Endpoint(host, port) + ")", lastError);
}

TcpConnection::~TcpConnection() {
  if (socket_ >= 0) CloseSocket(socket_);
}

// Leaves -1 behind, so the destructor does not close a descriptor the stream now owns.
int TcpConnection::ReleaseSocket() noexcept {
  int fd = socket_;
  socket_ = -1;
  return fd;
}

void TcpConnection::RecordFailure(int error) noexcept {
  switch (error) {
    // Conditions that say nothing about the connection itself.
    case ETIMEDOUT:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since duplicate case labels are an error.
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
    case EALREADY:
    case ECANCELED:
    case ENOBUFS:
    case EINTR:
      return;
    default:
      // Any other error, such as ECONNRESET or EPIPE, marks the connection broken.
      connected_ = false;
  }
}

void NetworkStream::Fail(int error, const char* what) {
  connection_->RecordFailure(error);
  throw SocketError(std::string(what) + ": " + Describe(error), error);
}

std::size_t NetworkStream::WriteAvailable(const char* bytes, std::size_t size) {
  if (socket_ < 0) throw SocketError("Cannot write: the connection is closed", EBADF);
  while (true) {
    // MSG_DONTWAIT applies to this call alone; the socket stays blocking, which ReadSome relies
    // on.
    ssize_t sent = ::send(socket_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return static_cast<std::size_t>(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) Fail(errno, "Write failed");
  }
}

NetworkStream::Readiness NetworkStream::Wait(bool forReading) {
  if (socket_ < 0) throw SocketError("Cannot write: the connection is closed", EBADF);
  pollfd waiter{socket_, static_cast<short>(forReading ? POLLOUT | POLLIN : POLLOUT), 0};
  // Reading may be what it waits for: a failure here is neither the write's nor the read's.
  while (::poll(&waiter, 1, -1) < 0) {
    if (errno != EINTR) Fail(errno, "Waiting on the connection failed");
  }
  const bool failed = (waiter.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  return {failed || (waiter.revents & POLLOUT) != 0,
          forReading && (failed || (waiter.revents & POLLIN) != 0)};
}

std::size_t NetworkStream::ReadSome(char* buffer, std::size_t capacity) {
  if (socket_ < 0) throw SocketError("Cannot read: the connection is closed", EBADF);
  while (true) {
    ssize_t received = ::recv(socket_, buffer, capacity, 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    if (errno != EINTR) Fail(errno, "Read failed");
  }
}

void NetworkStream::Close() noexcept {
  if (socket_ < 0) return;
  ::shutdown(socket_, SHUT_RDWR);
  CloseSocket(socket_);
  socket_ = -1;
}

}  // namespace corvane
