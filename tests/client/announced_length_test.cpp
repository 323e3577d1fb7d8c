// A server that announces a huge bulk string and then sends a few bytes: the client reserves no
// more than modest room before the bytes arrive, so under an address-space limit it still
// returns what arrived.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <exception>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "client/corvane_client.h"
#include "tests/support/scripted_server.h"

namespace corvane {
namespace {

using testing::AwaitLines;
using testing::Close;
using testing::ScriptedServer;
using testing::Send;

// The address space the process holds now, in bytes.
std::size_t AddressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

// Runs call in a child process whose address space may grow by at most room, and returns what
// it reported: "returned " and the reply, or "failed: " and the failure's message. The limit
// counts from what the child holds, as sanitizers reserve terabytes for themselves at start.
std::string InChildWithAddressRoom(std::size_t room, const std::function<std::string()>& call) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    std::string outcome;
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = AddressSpaceInUse() + room;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      outcome = "no limit";
    } else {
      try {
        outcome = "returned " + call();
      } catch (const std::exception& e) {
        outcome = std::string("failed: ") + e.what();
      }
    }
    for (std::size_t at = 0; at < outcome.size();) {
      const ssize_t written = ::write(report[1], outcome.data() + at, outcome.size() - at);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    ::_exit(0);  // nothing of the parent's, its server least of all, is torn down here
  }
  ::close(report[1]);
  std::string outcome;
  char piece[4096];
  for (ssize_t got; (got = ::read(report[0], piece, sizeof piece)) > 0;) {
    outcome.append(piece, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    outcome += " (the child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  } else if (WEXITSTATUS(status) != 0) {
    outcome += " (the child exited with status " + std::to_string(WEXITSTATUS(status)) + ")";
  }
  return outcome;
}

struct AnnouncedCase {
  const char* name;
  std::string reply;  // sent whole, then the server closes
  bool onHeap;        // ExecuteCommandOnHeap, the road of the C interface
};

void PrintTo(const AnnouncedCase& c, std::ostream* out) {
  *out << c.name;
}

class AnnouncedLengthTest : public ::testing::TestWithParam<AnnouncedCase> {};

TEST_P(AnnouncedLengthTest, ReturnsWhatArrivedUnderAnAddressSpaceLimit) {
  const AnnouncedCase& c = GetParam();
  ScriptedServer server({AwaitLines(1), Send(c.reply), Close()});
  const std::string outcome = InChildWithAddressRoom(256 << 20, [&] {
    CorvaneClient client(server.Host(), server.Port());
    const std::vector<std::string> arguments{"big"};
    if (!c.onHeap) return client.ExecuteCommand("GET", arguments);
    HeapText reply = client.ExecuteCommandOnHeap("GET", arguments);
    return std::string(reply.data(), reply.size());
  });
  EXPECT_EQ(outcome, "returned " + c.reply);
}

const std::string kBulk = "$1000000000\r\nten bytes!";
const std::string kInArray = "*2\r\n+first\r\n$1000000000\r\nten bytes!";

INSTANTIATE_TEST_SUITE_P(Table, AnnouncedLengthTest,
                         ::testing::Values(AnnouncedCase{"Bulk", kBulk, false},
                                           AnnouncedCase{"BulkOnHeap", kBulk, true},
                                           AnnouncedCase{"InArray", kInArray, false},
                                           AnnouncedCase{"InArrayOnHeap", kInArray, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
