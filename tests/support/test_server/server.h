#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/sockets.h"
#include "tests/support/test_server/store.h"

namespace corvane::testserver {

// Listens and serves every client on a thread of its own, all over one store.
class Server {
 public:
  // Binds at once; throws std::runtime_error when it cannot. password nullopt: none needed.
  Server(const std::string& host, std::uint16_t port, std::optional<std::string> password);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t Port() const { return port_; }

  // Accepts until Stop, then waits for every connection's thread.
  void Run();
  // Callable from any thread: ends Run and every connection.
  void Stop();

 private:
  struct Client {
    int fd;
    std::thread thread;
    bool done = false;
  };

  void Serve(Client& client);
  void ReapFinished();  // with mutex_ held

  corvane::testing::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::optional<std::string> password_;
  Store store_;

  std::mutex mutex_;
  bool stopping_ = false;
  std::list<Client> clients_;  // list: a client stays put while its thread runs
};

}  // namespace corvane::testserver
