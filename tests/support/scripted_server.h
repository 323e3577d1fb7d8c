#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A loopback TCP server for tests that answers by script and records every byte it receives,
// per connection, so that tests can show exactly what went over the wire.
namespace corvane::testing {

struct Step {
  enum class Kind {
    AwaitLines,  // wait until `count` more CR LF-terminated lines have arrived (counted from the
                 // end of the previous AwaitLines), or the peer closed
    Send,        // write `bytes`; with chunk > 0, in pieces of `chunk` bytes with `pause` between
    Pause,       // sleep for `pause`
    Close,       // shut the connection down and close it (FIN)
    Reset,       // close with SO_LINGER 0 (RST)
    Hangup,      // close outright (FIN) and stop reading: later bytes from the peer are refused
                 // with a reset and not recorded, so its writes soon fail
  };
  Kind kind;
  std::size_t count = 0;
  std::string bytes;
  std::size_t chunk = 0;
  std::chrono::milliseconds pause{0};
};

Step AwaitLines(std::size_t count = 1);
Step Send(std::string bytes);
Step SendChunked(std::string bytes, std::size_t chunk, std::chrono::milliseconds pause);
Step Pause(std::chrono::milliseconds pause);
Step Close();
Step Reset();
Step Hangup();

// Shorthand for the common exchange: wait for one request line, answer with reply.
std::vector<Step> Replies(std::initializer_list<std::string> replies);

class ScriptedServer {
 public:
  enum class Family { IPv4, IPv6 };

  // Listens on an ephemeral port of 127.0.0.1 (or ::1) at once. Every accepted connection runs
  // the same script; after the script ends the connection keeps being read and recorded (no
  // answers) until the peer closes or the server stops. Close is a half close: the peer reads
  // end of stream, its writes still succeed and are recorded. Hangup and Reset end reading.
  explicit ScriptedServer(std::vector<Step> script = {}, Family family = Family::IPv4);
  ~ScriptedServer();  // Stop()
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::uint16_t Port() const;
  std::string Host() const;  // "127.0.0.1" or "::1"

  // The bytes received so far on connection i (in accept order); empty if it does not exist.
  std::string Received(std::size_t connection = 0) const;
  // Waits (up to timeout) until connection i has received at least minBytes; returns them.
  std::string WaitForReceived(std::size_t minBytes, std::size_t connection = 0,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Waits (up to timeout) until connection i's peer has closed; returns all it received.
  std::string WaitForPeerClose(std::size_t connection = 0,
                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  std::size_t ConnectionCount() const;
  // The family of the peer address of connection i (AF_INET or AF_INET6; a v4-mapped IPv6 peer
  // counts as AF_INET).
  int PeerFamily(std::size_t connection = 0) const;

  // Closes the listener and every connection and joins the threads. Received() stays readable.
  void Stop();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace corvane::testing
