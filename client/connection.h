#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// The TCP connection: opens one dual-stack stream socket to the server and keeps the connected
// state as of the socket's last operation, plus a disposed mark. It never probes the peer.
class TcpConnection {
 public:
  // Throws CorvaneError (SocketError for the operating system's failures). A port outside
  // 0..65535 fails before any name resolution or traffic.
  TcpConnection(const std::string& host, std::int32_t port);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  bool Connected() const noexcept { return !disposed_ && connected_; }
  void Dispose() noexcept { disposed_ = true; }
  // The framing of the stream is lost: the connection counts as broken from now on.
  void Abandon() noexcept { connected_ = false; }

  // Hands the socket to the network stream, which owns it from then on.
  int ReleaseSocket() noexcept;

  // Called by the stream when an operation failed with errno; a connection error clears the
  // connected state.
  void RecordFailure(int error) noexcept;

 private:
  int socket_ = -1;
  bool connected_ = false;
  bool disposed_ = false;
};

// The byte stream over the connection's socket. Closing it shuts the socket down both ways.
class NetworkStream {
 public:
  NetworkStream(TcpConnection& connection) noexcept
      : connection_(&connection), socket_(connection.ReleaseSocket()) {}
  ~NetworkStream() { Close(); }
  NetworkStream(const NetworkStream&) = delete;
  NetworkStream& operator=(const NetworkStream&) = delete;

  // Writes what the socket takes now without waiting: the count written, 0 when it takes none.
  // Throws SocketError; never raises SIGPIPE.
  std::size_t WriteAvailable(const char* bytes, std::size_t size);
  // One blocking read of at most capacity bytes; 0 when the server closed its side.
  std::size_t ReadSome(char* buffer, std::size_t capacity);
  // Waits until the socket takes more bytes, or (when asked) has bytes or end of stream to
  // read. Errors and hang-ups count as both: the next write or read reports them.
  struct Readiness {
    bool writable;
    bool readable;
  };
  Readiness Wait(bool forReading);
  void Close() noexcept;

 private:
  [[noreturn]] void Fail(int error, const char* what);

  TcpConnection* connection_;
  int socket_;
};

}  // namespace corvane
