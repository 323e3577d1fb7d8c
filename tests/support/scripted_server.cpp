/*
 * Plays a fixed list of steps to each TCP connection it accepts and keeps the bytes that arrive.
 * One acceptor thread adds a Connection per client and starts a thread for it, which runs the
 * script and then reads on until the stream ends. The mutex in State guards the connection records
 * and the stopping flag, and the condition variable announces each change to them, so the waiting
 * calls and the pauses share it. Blocking socket calls are made without the mutex; Stop wakes them
 * by shutting the sockets down, then joins the threads.
 */
#include "tests/support/scripted_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/support/sockets.h"

namespace corvane::testing {

namespace {

Step MakeStep(Step::Kind kind) {
  Step step{};
  step.kind = kind;
  return step;
}

}  // namespace

Step AwaitLines(std::size_t count) {
  Step step = MakeStep(Step::Kind::AwaitLines);
  step.count = count;
  return step;
}

Step Send(std::string bytes) {
  Step step = MakeStep(Step::Kind::Send);
  step.bytes = std::move(bytes);
  return step;
}

// Reuses Send and sets only the splitting: 10 bytes with chunk 4 go out as 4, 4 and 2, with a
// pause after the first two pieces.
Step SendChunked(std::string bytes, std::size_t chunk, std::chrono::milliseconds pause) {
  Step step = Send(std::move(bytes));
  step.chunk = chunk;
  step.pause = pause;
  return step;
}

Step Pause(std::chrono::milliseconds pause) {
  Step step = MakeStep(Step::Kind::Pause);
  step.pause = pause;
  return step;
}

Step Close() {
  return MakeStep(Step::Kind::Close);
}

Step Reset() {
  return MakeStep(Step::Kind::Reset);
}

Step Hangup() {
  return MakeStep(Step::Kind::Hangup);
}

// Each reply gets its own AwaitLines(1), so two replies make four steps and the second is held
// back until a second line is in.
std::vector<Step> Replies(std::initializer_list<std::string> replies) {
  std::vector<Step> script;
  for (const std::string& reply : replies) {
    script.push_back(AwaitLines(1));
    script.push_back(Send(reply));
  }
  return script;
}

namespace {

struct Connection {
  int fd = -1;  // -1 once closed; only the connection's own thread closes it
  std::string received;
  std::size_t lines = 0;  // CR LF pairs in received
  bool ended = false;     // the peer closed, the connection was reset, or the server stopped
  int family = AF_UNSPEC;
  std::thread thread;
};

int PeerFamilyOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
    return IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr) ? AF_INET : AF_INET6;
  }
  return addr.ss_family;
}

}  // namespace

struct ScriptedServer::State {
  std::vector<Step> script;
  std::string host;
  std::uint16_t port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  UniqueFd listener;
  bool stopping = false;
  std::deque<Connection> connections;  // deque: elements never move
  std::thread acceptor;
  std::mutex stopMutex;

  // Call with mutex held. The pointer stays good after later accepts because the deque never moves
  // its elements.
  const Connection* Find(std::size_t i) const {
    return i < connections.size() ? &connections[i] : nullptr;
  }

  void AcceptLoop() {
    for (;;) {
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      int fd = ::accept4(listener.Get(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listener was shut down
      }
      std::lock_guard lock(mutex);
      // A client accepted just as Stop began is dropped here, so no connection is added once
      // stopping is set.
      if (stopping) {
        ::close(fd);
        return;
      }
      Connection& c = connections.emplace_back();
      c.fd = fd;
      c.family = PeerFamilyOf(addr);
      // Started under the mutex: Run needs the same mutex for its first check, so it waits until
      // the record is complete. The reference captured is stable in the deque.
      c.thread = std::thread([this, &c] { Run(c); });
      changed.notify_all();
    }
  }

  // Reads once and records; false once the connection has ended (or, with wait false, once
  // nothing more is there to read now).
  bool ReadOnce(Connection& c, bool wait = true) {
    char buffer[65536];
    long n = RecvSome(c.fd, buffer, sizeof buffer, wait ? 0 : MSG_DONTWAIT);
    // errno is examined before the lock is taken, as locking might change it. A non-blocking read
    // that finds nothing is not an end of stream and leaves the record untouched.
    const bool nothingYet = n < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK);
    std::lock_guard lock(mutex);
    if (nothingYet) return false;
    if (n <= 0) {
      c.ended = true;
    } else {
      // Starts one byte back to catch a CR LF split over two reads: after "ONE\r" comes "\nTW",
      // the scan begins at index 3 and finds the pair. No pair counts twice, since the old last
      // byte had no successor when it was scanned before.
      std::size_t from = c.received.empty() ? 0 : c.received.size() - 1;
      c.received.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t i = from; i + 1 < c.received.size(); ++i) {
        if (c.received[i] == '\r' && c.received[i + 1] == '\n') ++c.lines;
      }
    }
    changed.notify_all();
    return !c.ended;
  }

  // Sleeps for pause unless the server stops first; false when it stopped.
  bool Sleep(std::chrono::milliseconds pause) {
    // Other events also notify changed; the predicate makes those wake-ups go back to sleep for
    // the rest of the pause.
    std::unique_lock lock(mutex);
    return !changed.wait_for(lock, pause, [this] { return stopping; });
  }

  bool IsStopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  void SendStep(Connection& c, const Step& step) {
    std::string_view rest = step.bytes;
    // Chunk 0 means one piece. It must not reach the loop as 0, which would send nothing and never
    // end.
    std::size_t chunk = step.chunk == 0 ? rest.size() : step.chunk;
    while (!rest.empty()) {
      std::size_t n = std::min(chunk, rest.size());
      // A failed send drops the rest of this step only; Run goes on with the next one.
      if (!SendAll(c.fd, rest.substr(0, n))) return;
      rest.remove_prefix(n);
      if (!rest.empty() && step.pause.count() > 0 && !Sleep(step.pause)) return;
    }
  }

  // Closing and setting -1 happen under one lock, so Stop cannot shut down a descriptor number
  // that the system has already given to another socket.
  void CloseFd(Connection& c) {
    std::lock_guard lock(mutex);
    ::close(c.fd);
    c.fd = -1;
    c.ended = true;
    changed.notify_all();
  }

  void Run(Connection& c) {
    std::size_t linesWanted = 0;
    for (const Step& step : script) {
      if (IsStopping()) break;
      switch (step.kind) {
        case Step::Kind::AwaitLines:
          // The target is a running total, not a fresh count. If two lines arrive in one read, the
          // first AwaitLines(1) wants 1 and the second wants 2, which is already met, so it does
          // not block on another read.
          linesWanted += step.count;
          for (;;) {
            {
              // The lock ends with this block because ReadOnce takes the same mutex. The break
              // leaves the reading loop, not the switch.
              std::lock_guard lock(mutex);
              if (c.ended || c.lines >= linesWanted) break;
            }
            ReadOnce(c);
          }
          break;
        case Step::Kind::Send:
          SendStep(c, step);
          break;
        case Step::Kind::Pause:
          Sleep(step.pause);
          break;
        case Step::Kind::Close:
          // Half-close: the peer reads end of stream, and whatever it still sends is recorded
          // (a full close with unread data would turn into a reset).
          ::shutdown(c.fd, SHUT_WR);
          break;
        case Step::Kind::Hangup:
          // Records what has already arrived: unread bytes would turn the close into a reset.
          while (ReadOnce(c, false)) {
          }
          CloseFd(c);
          return;
        case Step::Kind::Reset: {
          // Lingering switched on with a time of 0 makes the close discard unsent data and send a
          // reset instead of an orderly end.
          linger hard{1, 0};
          setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
          CloseFd(c);
          return;
        }
      }
    }
    // Reached when the script is done, or cut short by stopping. In the second case Stop's
    // shutdown of the socket makes the read return, so the loop still ends.
    while (ReadOnce(c)) {
    }
    CloseFd(c);
  }
};

ScriptedServer::ScriptedServer(std::vector<Step> script, Family family)
    : state_(std::make_shared<State>()) {
  // The script, host and port are set before any thread starts and not changed afterwards, which
  // is why they are read without the mutex.
  state_->script = std::move(script);
  state_->host = family == Family::IPv6 ? "::1" : "127.0.0.1";
  Listener listener = ListenTcp(state_->host, 0);
  state_->port = listener.port;
  state_->listener = std::move(listener.fd);
  state_->acceptor = std::thread([state = state_.get()] { state->AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  Stop();
}

std::uint16_t ScriptedServer::Port() const {
  return state_->port;
}

std::string ScriptedServer::Host() const {
  return state_->host;
}

std::string ScriptedServer::Received(std::size_t connection) const {
  std::lock_guard lock(state_->mutex);
  const Connection* c = state_->Find(connection);
  return c ? c->received : std::string();
}

// A timeout is not reported: the caller gets whatever has arrived, perhaps fewer bytes than asked
// for, perhaps more. A connection not yet accepted is waited for too, as the acceptor notifies
// after adding it.
std::string ScriptedServer::WaitForReceived(std::size_t minBytes, std::size_t connection,
                                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_for(lock, timeout, [&] {
    const Connection* c = state_->Find(connection);
    if (!c) return state_->stopping;
    return c->received.size() >= minBytes || c->ended;
  });
  const Connection* c = state_->Find(connection);
  return c ? c->received : std::string();
}

// Also returns once the server itself has ended the connection, since Hangup, Reset and Stop lead
// to ended as well.
std::string ScriptedServer::WaitForPeerClose(std::size_t connection,
                                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_for(lock, timeout, [&] {
    const Connection* c = state_->Find(connection);
    return c ? c->ended : state_->stopping;
  });
  const Connection* c = state_->Find(connection);
  return c ? c->received : std::string();
}

std::size_t ScriptedServer::ConnectionCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->connections.size();
}

int ScriptedServer::PeerFamily(std::size_t connection) const {
  std::lock_guard lock(state_->mutex);
  const Connection* c = state_->Find(connection);
  return c ? c->family : AF_UNSPEC;
}

void ScriptedServer::Stop() {
  State& s = *state_;
  // A second caller waits here until the first has joined the threads, then finds stopping set and
  // returns; it never comes back to a half-stopped server.
  std::lock_guard stopLock(s.stopMutex);
  {
    std::lock_guard lock(s.mutex);
    if (s.stopping) return;
    s.stopping = true;
    ::shutdown(s.listener.Get(), SHUT_RDWR);  // wakes the blocked accept
    s.changed.notify_all();
  }
  // The acceptor must be gone before the connections are walked, or one could be added after the
  // loop has passed.
  if (s.acceptor.joinable()) s.acceptor.join();
  s.listener.Reset();
  {
    std::lock_guard lock(s.mutex);
    for (Connection& c : s.connections) {
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);  // wakes blocked reads and writes
    }
  }
  // The mutex is not held while joining, because each thread needs it in CloseFd to finish. The
  // list no longer grows, so walking it unlocked is fine.
  for (Connection& c : s.connections) {
    if (c.thread.joinable()) c.thread.join();
  }
}

}  // namespace corvane::testing
