// Broken and hostile servers: resets and closes in the middle of a batch or a reply, replies
// dripped one byte per write, and announcements of sizes that never arrive. Each exchange ends
// with a clear failure or with what had arrived, in the right connected state, without
// allocating from a declared length and without recursing over nested arrays. And memory that
// runs out while a request line is built: the line joins the queue whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "client/corvane_client.h"
#include "client/request.h"
#include "tests/support/scripted_server.h"

namespace {

// The largest single allocation made while tracking is on: a declared length must never turn
// into an allocation of that size.
std::atomic<bool> trackAllocations{false};
std::atomic<std::size_t> largestAllocation{0};
// While non-zero, any allocation of at least this many bytes fails, as when memory runs out.
std::atomic<std::size_t> failFrom{0};
// When not negative, how many allocations succeed before one fails; that one disarms it.
std::atomic<int> allocationsBeforeFailure{-1};

void* Allocate(std::size_t size) {
  const std::size_t limit = failFrom.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  int left = allocationsBeforeFailure.load(std::memory_order_relaxed);
  while (left >= 0 && !allocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) throw std::bad_alloc();
  if (trackAllocations.load(std::memory_order_relaxed)) {
    std::size_t seen = largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace corvane {
namespace {

using testing::AwaitLines;
using testing::Close;
using testing::ScriptedServer;
using testing::Send;
using testing::SendChunked;
using testing::Step;
using namespace std::chrono_literals;

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// A broken connection refuses every further command, so none can take the rest of a reply.
void ExpectGivenUp(CorvaneClient& client) {
  EXPECT_FALSE(client.IsConnected());
  try {
    client.ExecuteCommand("GET", {"k"});
    ADD_FAILURE() << "the connection must be given up";
  } catch (const CorvaneError& e) {
    EXPECT_STREQ(e.what(), "Not connected to server");
  }
}

struct FaultCase {
  const char* name;
  int lines;                 // request lines in the one write (a pipelined batch when > 1)
  std::vector<Step> script;  // what the server does once they arrived
  std::optional<std::string> arrived;  // the reply text; nullopt: the exchange fails
  std::string nextReply;               // the reply to one more command, when the server gives one
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {};

// Sends the case's lines: one command, or a batch that fills on its last line.
std::string SendLines(CorvaneClient& client, int lines) {
  client.SetPipelineMode(lines > 1);
  client.SetBatchSize(lines);
  std::string reply;
  for (int i = 0; i < lines; ++i) reply = client.ExecuteCommand("GET", {"k" + std::to_string(i)});
  return reply;
}

TEST_P(FaultInjectionTest, EndsInAClearFailureOrWhatHadArrived) {
  const FaultCase& c = GetParam();
  std::vector<Step> script = c.script;
  script.insert(script.begin(), AwaitLines(static_cast<std::size_t>(c.lines)));
  script.push_back(Close());  // so that the QUIT of Dispose reads end of stream
  ScriptedServer server(script);
  CorvaneClient client(server.Host(), server.Port());

  largestAllocation = 0;
  trackAllocations = true;
  std::optional<std::string> reply;
  std::string failure;
  try {
    reply = SendLines(client, c.lines);
  } catch (const SocketError& e) {
    failure = e.what();
  }
  trackAllocations = false;
  EXPECT_EQ(client.QueuedCommandCount(), 0);

  if (c.arrived) {
    ASSERT_TRUE(reply.has_value()) << failure;
    EXPECT_EQ(reply->size(), c.arrived->size());
    EXPECT_TRUE(*reply == *c.arrived);
    EXPECT_TRUE(client.IsConnected());
  } else {
    EXPECT_FALSE(reply.has_value());
    EXPECT_FALSE(failure.empty());
    ExpectGivenUp(client);
  }
  // What the client holds grows with what arrived, never with what was announced.
  const std::size_t arrivedSize = c.arrived ? c.arrived->size() : 0;
  EXPECT_LE(largestAllocation.load(), 4 * arrivedSize + (4u << 20));

  if (!c.nextReply.empty()) {
    client.SetPipelineMode(false);
    EXPECT_EQ(client.ExecuteCommand("PING"), c.nextReply);
  }
  client.Dispose();
}

const std::string kHugeString = "$2147483648\r\n" + std::string(64 << 10, 'x');
// Below a gigabyte, once reserved as soon as announced.
const std::string kGigabyteString = "$1000000000\r\n" + std::string(64 << 10, 'x');
const std::string kGigabyteStringPartly = "$1000000000\r\n" + std::string(24 << 20, 'x');
const std::string kMillionDeep = Repeat("*1\r\n", 1000000);

INSTANTIATE_TEST_SUITE_P(
    Servers, FaultInjectionTest,
    ::testing::Values(
        FaultCase{"ResetMidBatch", 5, {Send("+OK\r\n+OK\r\n"), testing::Reset()}, std::nullopt, ""},
        FaultCase{"ResetMidReply", 1, {Send("$10\r\nabc"), testing::Reset()}, std::nullopt, ""},
        FaultCase{"CloseMidBatch", 3, {Send("+OK\r\n:1\r\n"), Close()}, "+OK\r\n:1\r\n", ""},
        FaultCase{"CloseMidBulk", 1, {Send("$10\r\nabc"), Close()}, "$10\r\nabc", ""},
        FaultCase{"DripBatchOneBytePerWrite",
                  3,
                  {SendChunked("+OK\r\n$5\r\nab\r\nc\r\n*2\r\n+x\r\n:7\r\n", 1, 1ms), AwaitLines(1),
                   Send("+PONG\r\n")},
                  "+OK\r\n$5\r\nab\r\nc\r\n*2\r\n+x\r\n:7\r\n",
                  "+PONG\r\n"},
        FaultCase{"HugeArrayThenClose",
                  1,
                  {Send("*2147483647\r\n+a\r\n+b\r\n"), Close()},
                  "*2147483647\r\n+a\r\n+b\r\n",
                  ""},
        FaultCase{"HugeStringThenClose", 1, {Send(kHugeString), Close()}, kHugeString, ""},
        FaultCase{
            "GigabyteStringThenClose", 1, {Send(kGigabyteString), Close()}, kGigabyteString, ""},
        FaultCase{"GigabyteStringPartlyThenClose",
                  1,
                  {Send(kGigabyteStringPartly), Close()},
                  kGigabyteStringPartly,
                  ""},
        FaultCase{"MillionDeepArrayComplete",
                  1,
                  {Send(kMillionDeep + "+leaf\r\n"), AwaitLines(1), Send("+PONG\r\n")},
                  kMillionDeep + "+leaf\r\n",
                  "+PONG\r\n"},
        FaultCase{"MillionDeepArrayThenClose", 1, {Send(kMillionDeep), Close()}, kMillionDeep, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The typed readers walk a million-deep reply without recursing either.
TEST(HostileReplyTest, MillionDeepArrayReadsAsItsOneElement) {
  ScriptedServer server({AwaitLines(1), Send(kMillionDeep + "+leaf\r\n"), Close()});
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ListRange("k", 0, -1), std::vector<std::string>{"leaf"});
  client.Dispose();
}

// Memory running out part-way through a reply: the rest of it is still on the socket, so the
// connection is given up. The failed request is never sent again and no later call can take the
// rest of that reply as its own.
TEST(HostileReplyTest, FailureWhileGatheringGivesUpTheConnection) {
  const std::string request = "BULK 4000000\r\n";
  const std::string reply = "$4000000\r\n" + std::string(4000000, 'x') + "\r\n";
  ScriptedServer server(
      {AwaitLines(1), SendChunked(reply, 256 << 10, 1ms), AwaitLines(1), Send("+next\r\n")});
  CorvaneClient client(server.Host(), server.Port());
  failFrom = 2 << 20;
  EXPECT_THROW(client.ExecuteCommand("BULK", {"4000000"}), std::bad_alloc);
  failFrom = 0;
  EXPECT_EQ(client.QueuedCommandCount(), 0);
  ExpectGivenUp(client);
  client.Dispose();
  EXPECT_EQ(server.WaitForPeerClose(), request);
}

struct LengthCase {
  const char* name;
  std::string reply;  // sent whole, then the server closes its side
  bool fits;          // the length or count fits in 64 signed bits
};

void PrintTo(const LengthCase& c, std::ostream* os) {
  *os << c.name;
}

class OutOfRangeLengthTest : public ::testing::TestWithParam<LengthCase> {};

// A bulk length or array count beyond 64 signed bits is an ill-formed reply: the call fails and
// the connection is given up, so no later call can take what follows as its own. One that fits
// is read as announced, however far beyond what arrives.
TEST_P(OutOfRangeLengthTest, IsAnIllFormedReply) {
  const LengthCase& c = GetParam();
  ScriptedServer server({AwaitLines(1), Send(c.reply), Close()});
  CorvaneClient client(server.Host(), server.Port());
  if (c.fits) {
    EXPECT_EQ(client.ExecuteCommand("GET", {"k"}), c.reply);
    EXPECT_TRUE(client.IsConnected());
    client.Dispose();
    return;
  }
  EXPECT_THROW(client.ExecuteCommand("GET", {"k"}), CorvaneError);
  ExpectGivenUp(client);
  client.Dispose();
  EXPECT_EQ(server.WaitForPeerClose(), "GET k\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, OutOfRangeLengthTest,
    ::testing::Values(
        // 2^64 + 4 and 2^64 + 1: wrapped around, they would read as 4 and 1.
        LengthCase{"BulkWrapsToFour", "$18446744073709551620\r\nabcd\r\n", false},
        LengthCase{"ArrayWrapsToOne", "*18446744073709551617\r\n", false},
        LengthCase{"BulkOnePastTheLargest", "$9223372036854775808\r\n", false},
        LengthCase{"ArrayOnePastTheSmallest", "*-9223372036854775809\r\n", false},
        LengthCase{"NestedArrayCount", "*2\r\n*99999999999999999999999\r\n", false},
        LengthCase{"ManyDigits", "$" + std::string(300, '9') + "\r\n", false},
        LengthCase{"LeadingZerosStillFit", "$" + std::string(40, '0') + "1\r\nx\r\n", true},
        LengthCase{"LargestBulk", "$9223372036854775807\r\nabc\r\n", true},
        LengthCase{"SmallestArrayIsNil", "*-9223372036854775808\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
  const char* name;
  std::string command;
  std::vector<std::string> arguments;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class AllocationFailureTest : public ::testing::TestWithParam<LineCase> {};

// Every allocation that building the line makes fails in turn; each failure must leave the
// lines before as they were, and the first run that gets through appends the whole line.
TEST_P(AllocationFailureTest, ARequestLineJoinsWholeOrNotAtAll) {
  const LineCase& c = GetParam();
  const std::vector<std::string_view> arguments(c.arguments.begin(), c.arguments.end());
  const std::string before = "SET waiting line\r\nSET another one\r\n";
  for (request::LineEnd end : {request::LineEnd::kWithout, request::LineEnd::kWith}) {
    std::string line;
    request::AppendRequestLine(line, c.command, arguments, end);
    const std::string whole = before + line;
    for (int allowed = 0;; ++allowed) {
      ASSERT_LT(allowed, 20) << "a line should need few allocations";
      std::string out = before;
      out.shrink_to_fit();
      allocationsBeforeFailure = allowed;
      try {
        request::AppendRequestLine(out, c.command, arguments, end);
        allocationsBeforeFailure = -1;
        EXPECT_EQ(out, whole);
        break;
      } catch (const std::bad_alloc&) {
        allocationsBeforeFailure = -1;
        EXPECT_EQ(out, before) << "failed allocation " << allowed;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AllocationFailureTest,
    ::testing::Values(
        LineCase{"Plain", "set", {"key", "value"}},
        // Escapes make the line longer than its arguments, so it grows while being built.
        LineCase{"ManyEscapes", "set", {"k", std::string(300, '"'), "a b", std::string(99, '\\')}},
        // U+0250 upper-cases to U+2C6F, one byte longer in UTF-8.
        LineCase{"CommandGrowsWhenUpperCased",
                 [] {
                   std::string command;
                   for (int i = 0; i < 100; ++i) command += "\xC9\x90";
                   return command;
                 }(),
                 {"value"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
