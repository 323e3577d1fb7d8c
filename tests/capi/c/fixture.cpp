/*
 * Gives C code handles to three kinds of local server: one that follows a script, a test server
 * process, and a listener whose queue is full. Each start function builds a FixtureServer inside a
 * try block and hands it over as a raw pointer, which the caller ends with FixtureStop. A failed
 * start gives NULL, because a C++ exception must not pass into C callers. Texts handed back point
 * into the FixtureServer, so they end with it at the latest.
 */
#include "tests/capi/c/fixture.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scripted_server.h"
#include "tests/support/sockets.h"
#include "tests/support/test_server_process.h"

using corvane::testing::ScriptedServer;
using corvane::testing::Step;
using corvane::testing::TestServerProcess;

// A start function fills in one of the three: scripted, process, or the listener with its queued
// connection. FixturePort tells them apart by which pointer is set.
struct FixtureServer {
  std::unique_ptr<ScriptedServer> scripted;
  std::unique_ptr<TestServerProcess> process;
  corvane::testing::Listener listener;  // FixtureFullListener: the listener and its one queued
  // Declared after the listener, so it is destroyed before it.
  corvane::testing::UniqueFd queued;    // connection
  // Used as it stands by the process and the full listener; FixtureScriptedServer replaces it with
  // the script server's own host.
  std::string host = "127.0.0.1";
  // Owns the bytes behind the last text returned; see Keep.
  std::string lastText;
};

namespace {

Step ToStep(const FixtureStep& step) {
  switch (step.kind) {
    case FIXTURE_AWAIT_LINES:
      return corvane::testing::AwaitLines(step.count);
    case FIXTURE_SEND:
      return corvane::testing::Send(step.bytes == nullptr ? "" : step.bytes);
    case FIXTURE_CLOSE:
      return corvane::testing::Close();
    case FIXTURE_PAUSE:
      return corvane::testing::Pause(std::chrono::milliseconds(step.count));
    case FIXTURE_RESET:
      break;
  }
  // Reached by FIXTURE_RESET and by a kind outside the enumeration, so a step comes back on every
  // path.
  return corvane::testing::Reset();
}

// Stores the text in the server and returns a pointer into it. The next Keep on the same server
// replaces the text, so a caller that needs two texts at once must copy the first.
const char* Keep(FixtureServer* server, std::string text) {
  server->lastText = std::move(text);
  return server->lastText.c_str();
}

}  // namespace

extern "C" {

FixtureServer* FixtureScriptedServer(const FixtureStep* steps, size_t count) {
  try {
    std::vector<Step> script;
    for (size_t i = 0; i < count; ++i) script.push_back(ToStep(steps[i]));
    auto server = std::make_unique<FixtureServer>();
    server->scripted = std::make_unique<ScriptedServer>(std::move(script));
    server->host = server->scripted->Host();
    return server.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

FixtureServer* FixtureTestServer(const char* password) {
  try {
    auto server = std::make_unique<FixtureServer>();
    server->process = std::make_unique<TestServerProcess>(password == nullptr ? "" : password);
    // Port 0 counts as a failed start; the unique_ptr then destroys the process object on the way
    // out.
    if (server->process->Port() == 0) return nullptr;
    return server.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

FixtureServer* FixtureFullListener(void) {
  try {
    auto server = std::make_unique<FixtureServer>();
    // Backlog 0 holds one connection; the kernel drops SYNs while its queue is full.
    server->listener = corvane::testing::ListenTcp(server->host, 0, 0);
    server->queued = corvane::testing::ConnectTcp(server->host, server->listener.port);
    // The listener reads as ready once that connection is in its queue.
    pollfd queue{server->listener.fd.Get(), POLLIN, 0};
    // Waits without a time limit. Returning earlier could let a test connect while the queue still
    // has room.
    if (::poll(&queue, 1, -1) != 1) return nullptr;
    return server.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void FixtureStop(FixtureServer* server) {
  delete server;
}

const char* FixtureHost(const FixtureServer* server) {
  return server->host.c_str();
}

int32_t FixturePort(const FixtureServer* server) {
  if (server->scripted) return server->scripted->Port();
  // Neither pointer is set for FixtureFullListener, which leaves the listener's port.
  return server->process ? server->process->Port() : server->listener.port;
}

const char* FixtureReceived(FixtureServer* server, size_t connection) {
  return Keep(server, server->scripted->Received(connection));
}

const char* FixtureWaitForReceived(FixtureServer* server, size_t minBytes, size_t connection) {
  return Keep(server, server->scripted->WaitForReceived(minBytes, connection));
}

const char* FixtureWaitForPeerClose(FixtureServer* server, size_t connection) {
  return Keep(server, server->scripted->WaitForPeerClose(connection));
}

size_t FixtureConnectionCount(FixtureServer* server) {
  return server->scripted->ConnectionCount();
}

int32_t FixtureClosedPort(void) {
  // Bound but never listening: a connect there is refused, and no other socket can take the
  // port while this one holds it. The descriptor is kept open for the life of the process.
  static const int32_t port = [] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address still has port 0 here, so the kernel picks a free one and getsockname reads it
    // back. A failure yields 0, and the static keeps that 0 for later calls too.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return static_cast<int32_t>(ntohs(address.sin_port));
  }();
  return port;
}

}  // extern "C"
