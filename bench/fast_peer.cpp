/*
 * Prepares the reply block, opens the listening socket and starts the thread, all in the
 * constructor, so the port is ready once it returns. From then on the thread alone handles
 * connections: an epoll event leads to Serve, which turns received line feeds into a count of owed
 * replies, and on to Send, which works that count down from the block. The destructor writes to
 * the eventfd, joins the thread and only then closes the descriptors the loop was using.
 */
#include "bench/fast_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace corvane::bench {
namespace {

constexpr std::size_t kBlockTarget = 64 << 10;  // replies per send, for short replies
constexpr std::size_t kReadSize = 256 << 10;
constexpr std::chrono::milliseconds kSpinAfterEvent{50};

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("fast peer: ") + what + ": " + std::strerror(errno));
}

// A line split across two reads needs no special care, as its line feed arrives in just one of
// them. At the end the length is 0, memchr returns null and the loop stops.
std::uint64_t CountLines(const char* p, const char* end) {
  std::uint64_t lines = 0;
  while (const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    ++lines;
    p = static_cast<const char*>(lf) + 1;
  }
  return lines;
}

}  // namespace

struct FastPeer::Connection {
  int fd;
  std::uint64_t owed = 0;      // whole replies not yet fully sent
  // Stays below the reply size, and is back to 0 once nothing is owed.
  std::size_t sentOfNext = 0;  // bytes of the first owed reply already sent
};

std::string FastPeer::OkReply() {
  return "+OK\r\n";
}

std::string FastPeer::BulkReply(std::size_t size, bool illFormed) {
  const std::string digits = std::to_string(size);
  std::string reply;
  reply.reserve(1 + digits.size() + 2 + size + 2);
  reply.push_back('$');
  reply.append(digits).append("\r\n");
  const std::size_t header = reply.size();
  reply.resize(header + size, 'v');
  // 0xFF occurs nowhere in well-formed UTF-8. For size 5 the header takes 4 bytes, so it lands at
  // index 6, the middle of the value, and the stated length still holds.
  if (illFormed && size > 0) reply[header + size / 2] = '\xff';
  reply.append("\r\n");
  return reply;
}

FastPeer::FastPeer(std::string reply) : replySize_(reply.size()), scratch_(new char[kReadSize]) {
  if (replySize_ == 0) throw std::invalid_argument("fast peer: empty reply");
  // A 5-byte reply gives 65536 / 5 = 13107 copies, 65535 bytes in all; a 40000-byte reply gives 1.
  const std::size_t copies = std::max<std::size_t>(1, kBlockTarget / replySize_);
  if (copies == 1) {
    block_ = std::move(reply);
  } else {
    block_.reserve(copies * replySize_);
    for (std::size_t i = 0; i < copies; ++i) block_.append(reply);
  }
  try {
    Listen();
  } catch (...) {
    // The destructor does not run when a constructor throws, so whatever Listen had opened is
    // closed here.
    Close();
    throw;
  }
  thread_ = std::thread([this] { Run(); });
}

void FastPeer::Listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0) Fail("bind");
  if (::listen(listener_, SOMAXCONN) != 0) Fail("listen");
  // The bind asked for port 0, so the port the kernel chose is read back.
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("getsockname");
  }
  port_ = ntohs(address.sin_port);

  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || stop_ < 0) Fail("epoll");
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;  // the listener
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event) != 0) Fail("epoll_ctl");
  event.data.ptr = &stop_;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, stop_, &event) != 0) Fail("epoll_ctl");
}

FastPeer::~FastPeer() {
  std::uint64_t one = 1;
  if (::write(stop_, &one, sizeof one) < 0) {
    // Cannot happen for an eventfd below its maximum; the join below would then hang.
    std::abort();
  }
  thread_.join();
  Close();
}

void FastPeer::Close() noexcept {
  for (int fd : {stop_, epoll_, listener_}) {
    if (fd >= 0) ::close(fd);
  }
}

void FastPeer::Run() {
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
  epoll_event events[64];
  auto lastEvent = std::chrono::steady_clock::now();
  while (true) {
    // Busy while requests keep coming: a sleeping thread's wake-up would add tens of
    // microseconds to every round trip. Idle for a while, it sleeps.
    const bool busy = std::chrono::steady_clock::now() - lastEvent < kSpinAfterEvent;
    int ready = ::epoll_wait(epoll_, events, 64, busy ? 0 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    lastEvent = std::chrono::steady_clock::now();
    for (int i = 0; i < ready; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &stop_) {
        // Close knows only the three shared descriptors, so the connections are closed here.
        for (auto& [key, c] : connections) ::close(c->fd);
        return;
      }
      if (tag == nullptr) {
        while (true) {
          int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (fd < 0) break;  // nothing more waiting, or a connection that went away
          int on = 1;
          // Replies go out as they are counted; no waiting for a fuller segment.
          ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          // On the heap, so that its address stays valid as epoll tag and map key.
          auto c = std::make_unique<Connection>(Connection{fd});
          epoll_event event{};
          // Edge-triggered for both directions, so the registration never has to change. The price
          // is that readiness is not reported again: Serve must read until EAGAIN, and Send must
          // write until EAGAIN or until nothing is owed.
          event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
          event.data.ptr = c.get();
          if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
          }
          connections.emplace(c.get(), std::move(c));
        }
        continue;
      }
      auto* c = static_cast<Connection*>(tag);
      if (!Serve(*c)) {
        ::close(c->fd);  // also leaves the epoll set
        connections.erase(c);
      }
    }
  }
}

bool FastPeer::Serve(Connection& c) {
  char* buffer = scratch_.get();
  while (true) {
    ssize_t n = ::recv(c.fd, buffer, kReadSize, 0);
    if (n > 0) {
      c.owed += CountLines(buffer, buffer + n);
      if (!Send(c)) return false;
      continue;
    }
    if (n == 0) return false;  // the client has gone
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    break;
  }
  // An event for regained send room alone finds nothing to read; this call then resumes the
  // backlog.
  return Send(c);
}

bool FastPeer::Send(Connection& c) {
  while (c.owed > 0) {
    const std::uint64_t left = c.owed * replySize_ - c.sentOfNext;
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, block_.size() - c.sentOfNext));
    ssize_t n = ::send(c.fd, block_.data() + c.sentOfNext, length, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;  // full: the next EPOLLOUT resumes
    }
    // With 5-byte replies, owed 3 and sentOfNext 2, 13 bytes are left. If 4 go out, done is 6:
    // owed becomes 2 and sentOfNext 1. The next send starts at byte 1 of the block, which
    // continues the stream because the block repeats every 5 bytes.
    const std::size_t done = c.sentOfNext + static_cast<std::size_t>(n);
    c.owed -= done / replySize_;
    c.sentOfNext = done % replySize_;
  }
  return true;
}

}  // namespace corvane::bench
