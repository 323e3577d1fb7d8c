#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// A loopback server that answers every request line with one fixed reply and does almost
// nothing else, so that an end-to-end figure against it shows the client's cost rather than a
// server's. Event-driven on a thread of its own: nonblocking sockets and epoll, each read only
// counted for line feeds, the replies owed sent from one prebuilt block. It keeps reading while
// its replies back up, holding a count rather than the bytes, so a client that writes a whole
// batch before reading never stalls it.
namespace corvane::bench {

class FastPeer {
 public:
  // "+OK" CR LF.
  static std::string OkReply();
  // "$size" CR LF, size bytes of 'v' (one of them 0xFF when illFormed), CR LF.
  static std::string BulkReply(std::size_t size, bool illFormed = false);

  // Listens on 127.0.0.1 at an ephemeral port and serves until destroyed. Throws
  // std::runtime_error when the socket cannot be set up.
  explicit FastPeer(std::string reply);
  ~FastPeer();
  FastPeer(const FastPeer&) = delete;
  FastPeer& operator=(const FastPeer&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  struct Connection;

  void Listen();
  void Close() noexcept;
  void Run();
  // Reads all that is waiting and sends what is owed; false when the connection is done.
  bool Serve(Connection& c);
  // Sends owed replies until none are left or the socket is full; false on a failed send.
  bool Send(Connection& c);

  std::size_t replySize_;
  std::string block_;                // whole replies back to back, one or more
  std::unique_ptr<char[]> scratch_;  // what is read is only counted, never kept
  int listener_ = -1;
  int epoll_ = -1;
  int stop_ = -1;  // an eventfd: written once to end the loop
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace corvane::bench
