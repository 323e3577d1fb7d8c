#include "tests/support/test_server/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "tests/support/test_server/command_support.h"
#include "tests/support/test_server/commands.h"
#include "tests/support/test_server/request_parser.h"

namespace corvane::testserver {

namespace {

constexpr std::size_t kInitialBuffer = 1 << 16;
constexpr std::size_t kMinFree = 1 << 16;  // room guaranteed for each read
constexpr std::size_t kKeptOutput = 1 << 20;
// Unsent replies beyond this pause the running of further requests (they are still read).
constexpr std::size_t kOutputHighWater = std::size_t{16} << 20;
// Requests held while paused beyond this stop the reading too: a peer that writes this much
// without reading any reply is left to wait.
constexpr std::size_t kMaxHeldInput = std::size_t{256} << 20;

void HandleLine(Store& store, Session& session, std::string_view line, std::string& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto words = ParseRequestLine(line);
  if (!words) return AppendError(out, "Protocol error: unbalanced quotes");
  Execute(store, session, *words, out);
}

bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK;
}

// One client's socket, non-blocking: requests are read whenever they arrive and replies that
// cannot be sent yet wait in out, so a peer that writes a whole batch before reading never
// finds the server stuck in a write.
class Connection {
 public:
  Connection(int fd, Store& store, const std::string* password) : fd_(fd), store_(store) {
    session_.password = password;
  }

  void Serve() {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) < 0) return;
    for (;;) {
      RunLines();
      if (!Send()) return;
      if (!session_.quit && !Paused() && HasLine()) continue;  // the replies have drained
      if ((session_.quit || atEnd_) && Unsent() == 0) return;
      if (WantRead() && readable_) {
        if (!Receive()) return;
        continue;
      }
      if (!Wait()) return;
    }
  }

 private:
  std::size_t Unsent() const { return out_.size() - sent_; }
  bool Paused() const { return Unsent() >= kOutputHighWater; }
  bool HasLine() const {
    return std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_) != nullptr;
  }
  bool WantRead() const {
    return !session_.quit && !atEnd_ && (!Paused() || end_ - begin_ < kMaxHeldInput);
  }

  // Answers the complete lines received, until QUIT or until the replies back up.
  void RunLines() {
    while (!session_.quit && !Paused()) {
      const void* lf = std::memchr(buffer_.data() + scanned_, '\n', end_ - scanned_);
      if (!lf) {
        scanned_ = end_;
        break;
      }
      const std::size_t lineEnd = static_cast<const char*>(lf) - buffer_.data();
      HandleLine(store_, session_, std::string_view(buffer_.data() + begin_, lineEnd - begin_),
                 out_);
      begin_ = scanned_ = lineEnd + 1;
    }
    if (begin_ == end_) {
      begin_ = end_ = scanned_ = 0;
      if (buffer_.size() > kKeptOutput) {
        buffer_.resize(kInitialBuffer);
        buffer_.shrink_to_fit();
      }
    }
  }

  // One read of what has arrived; false when the connection failed.
  bool Receive() {
    if (buffer_.size() - end_ < kMinFree) {
      if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        scanned_ -= begin_;
        begin_ = 0;
      }
      if (buffer_.size() - end_ < kMinFree) buffer_.resize(2 * buffer_.size() + kMinFree);
    }
    const std::size_t room = buffer_.size() - end_;
    const ssize_t n = ::recv(fd_, buffer_.data() + end_, room, 0);
    if (n < 0) {
      if (errno == EINTR) return true;
      readable_ = false;
      return WouldBlock(errno);
    }
    if (n == 0) {
      atEnd_ = true;  // what was received is still answered
      return true;
    }
    end_ += static_cast<std::size_t>(n);
    // A short read most likely emptied the socket: ask poll before reading again.
    readable_ = static_cast<std::size_t>(n) == room;
    return true;
  }

  // Sends what the socket takes now; false when the connection failed.
  bool Send() {
    while (Unsent() > 0) {
      const ssize_t n = ::send(fd_, out_.data() + sent_, Unsent(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (WouldBlock(errno)) break;
        return false;
      }
      sent_ += static_cast<std::size_t>(n);
    }
    if (sent_ == out_.size()) {
      out_.clear();
      sent_ = 0;
      if (out_.capacity() > kKeptOutput) out_.shrink_to_fit();
    } else if (sent_ > kOutputHighWater) {
      out_.erase(0, sent_);  // keeps appending from growing the buffer for ever
      sent_ = 0;
    }
    return true;
  }

  // Until the socket can be read or written, as far as either is wanted.
  bool Wait() {
    pollfd p{fd_, static_cast<short>((WantRead() ? POLLIN : 0) | (Unsent() > 0 ? POLLOUT : 0)), 0};
    for (;;) {
      if (::poll(&p, 1, -1) >= 0) break;
      if (errno != EINTR) return false;
    }
    if (p.revents & POLLNVAL) return false;
    // End of stream and errors show up in the next read or send.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) readable_ = true;
    return true;
  }

  int fd_;
  Store& store_;
  Session session_;
  // Received bytes live in buffer_[begin_, end_); no LF lies in [begin_, scanned_).
  std::vector<char> buffer_ = std::vector<char>(kInitialBuffer);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;
  bool readable_ = true;
  bool atEnd_ = false;
  // Replies; out_[0, sent_) has gone out already.
  std::string out_;
  std::size_t sent_ = 0;
};

}  // namespace

void ServeConnection(int fd, Store& store, const std::string* password) {
  Connection(fd, store, password).Serve();
}

}  // namespace corvane::testserver
