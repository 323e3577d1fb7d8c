/*
 * Accepts connections in Run and serves each on its own thread until it ends or Stop shuts it
 * down. mutex_ is held wherever stopping_ or a client's done flag is touched, so Stop can run
 * beside Run and Serve.
 */
#include "tests/support/test_server/server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "tests/support/test_server/connection.h"

namespace corvane::testserver {

Server::Server(const std::string& host, std::uint16_t port, std::optional<std::string> password)
    : password_(std::move(password)) {
  corvane::testing::Listener listener = corvane::testing::ListenTcp(host, port);
  listener_ = std::move(listener.fd);
  port_ = listener.port;
}

Server::~Server() {
  Stop();
  for (Client& client : clients_) {
    if (client.thread.joinable()) client.thread.join();
  }
}

void Server::Run() {
  for (;;) {
    int fd = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(mutex_);
    // Tested before fd, since Stop makes accept fail; a connection accepted just as Stop ran is
    // closed here, as Stop found no entry for it to shut down.
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      break;
    }
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of resources: let some connections end before trying again.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      continue;
    }
    ReapFinished();
    Client& client = clients_.emplace_back();
    client.fd = fd;
    client.thread = std::thread([this, &client] { Serve(client); });
  }
  for (Client& client : clients_) {
    if (client.thread.joinable()) client.thread.join();
  }
}

void Server::Stop() {
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  stopping_ = true;
  ::shutdown(listener_.Get(), SHUT_RDWR);  // wakes the blocked accept
  for (Client& client : clients_) {
    if (!client.done) ::shutdown(client.fd, SHUT_RDWR);  // wakes blocked reads and writes
  }
}

void Server::Serve(Client& client) {
  ServeConnection(client.fd, store_, password_ ? &*password_ : nullptr);
  // Closing and marking done under one lock keeps Stop from shutting down a descriptor number
  // already reused.
  std::lock_guard lock(mutex_);
  ::close(client.fd);
  client.done = true;
}

void Server::ReapFinished() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (it->done) {
      // Cannot deadlock on mutex_: setting done under the lock is the thread's last use of it.
      it->thread.join();
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace corvane::testserver
