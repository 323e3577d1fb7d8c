// The client core on the wire: the exact bytes it writes, and what it makes of what it reads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "client/corvane_client.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sockets.h"

namespace corvane {
namespace {

using testing::AwaitLines;
using testing::Close;
using testing::Replies;
using testing::ScriptedServer;
using testing::Send;
using testing::SendChunked;
using namespace std::chrono_literals;

// Runs the client against a server that follows a script and records what it reads, so that
// requests and replies can be compared byte for byte. A test sets up the script, connects a
// client, makes its calls, then compares the returned text and the recording. The parameterized
// tables cover request encoding and lines that owe no reply; the other tests cover the pipeline
// queue, the life of a connection and the reassembly of replies. Where a fault would make the
// client wait for ever, the exchange runs on a second thread and stopping the server releases it.
struct WireCase {
  const char* name;
  std::string command;
  std::vector<std::string> arguments;
  std::string bytes;
};

void PrintTo(const WireCase& c, std::ostream* os) {
  *os << c.name;
}

class WireEncodingTest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireEncodingTest, WritesOneRequestLineEndingInCrLf) {
  const WireCase& c = GetParam();
  ScriptedServer server(Replies({"+OK\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ExecuteCommand(c.command, c.arguments), "+OK\r\n");
  EXPECT_EQ(server.WaitForReceived(c.bytes.size()), c.bytes);
}

// Commands are upper-cased beyond ASCII too, but a letter such as \xC3\x9F stays as it is;
// arguments keep their case. An argument with a blank is put in quotes, and inside them each
// backslash and quote gets a backslash in front. An empty argument has to be written as two
// quotes, or it would vanish from the line.
INSTANTIATE_TEST_SUITE_P(
    Table, WireEncodingTest,
    ::testing::Values(
        WireCase{"Phrase",
                 "hset",
                 {"email:1", "subject", "Hello World"},
                 "HSET email:1 subject \"Hello World\"\r\n"},
        WireCase{"Escapes", "SET", {"path", "x\\y \"z\""}, "SET path \"x\\\\y \\\"z\\\"\"\r\n"},
        WireCase{"EmptyArgument", "SET", {"k", ""}, "SET k \"\"\r\n"},
        WireCase{"NoArguments", "dbsize", {}, "DBSIZE\r\n"},
        WireCase{"UpperCasing",
                 "\xC3\xA9\xC3\x9F\xC4\xB1\xC5\xBF\xF0\x90\x90\xA8x",
                 {},
                 "\xC3\x89\xC3\x9F\xC4\xB1\xC5\xBF\xF0\x90\x90\x80X\r\n"},
        WireCase{"ArgumentCaseKept", "get", {"Caf\xC3\xA9"}, "GET Caf\xC3\xA9\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClientQueueTest, PipelinedBatchOfThreeGoesOutInOneWrite) {
  // The single answer goes out only after three lines, so a client that sent the first command
  // alone would get no reply to it.
  ScriptedServer server({AwaitLines(3), Send("+OK\r\n+OK\r\n:1\r\n")});
  CorvaneClient client(server.Host(), server.Port());
  client.SetPipelineMode(true);
  client.SetBatchSize(3);
  EXPECT_EQ(client.ExecuteCommand("SET", {"a", "1"}), "+QUEUED\r\n");
  EXPECT_EQ(client.QueuedCommandCount(), 1);
  EXPECT_EQ(client.ExecuteCommand("SET", {"b", "2"}), "+QUEUED\r\n");
  EXPECT_EQ(client.QueuedCommandCount(), 2);
  EXPECT_EQ(server.Received(), "");
  // The third command fills the batch, so this call writes all three and returns their replies
  // joined in order. The first two calls returned only the local QUEUED text.
  EXPECT_EQ(client.ExecuteCommand("DEL", {"c"}), "+OK\r\n+OK\r\n:1\r\n");
  EXPECT_EQ(client.QueuedCommandCount(), 0);
  EXPECT_EQ(server.Received(), "SET a 1\r\nSET b 2\r\nDEL c\r\n");
}

// PING and AUTH are written at once even in pipeline mode and leave the two queued commands where
// they are. They overtake commands issued earlier, so the order on the wire is not the order of
// the calls.
TEST(ClientQueueTest, ImmediateCommandsPassTheQueue) {
  ScriptedServer server(Replies({"+PONG\r\n", "+OK\r\n", "+OK\r\n+OK\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  client.SetPipelineMode(true);
  EXPECT_EQ(client.ExecuteCommand("SET", {"a", "1"}), "+QUEUED\r\n");
  EXPECT_EQ(client.ExecuteCommand("SET", {"b", "2"}), "+QUEUED\r\n");
  EXPECT_EQ(client.ExecuteCommand("ping"), "+PONG\r\n");
  EXPECT_TRUE(client.Authenticate("pw"));
  EXPECT_EQ(client.QueuedCommandCount(), 2);
  EXPECT_EQ(server.Received(), "PING\r\nAUTH pw\r\n");
  EXPECT_EQ(client.ProcessCommandQueue(), "+OK\r\n+OK\r\n");
  const std::string expected = "PING\r\nAUTH pw\r\nSET a 1\r\nSET b 2\r\n";
  // Both queued replies are one entry of the script and may be sent before the second SET has been
  // read, so the recording is waited for.
  EXPECT_EQ(server.WaitForReceived(expected.size()), expected);
}

TEST(ClientQueueTest, LoweredBatchSizeFlushesEverythingWithTheNextCommand) {
  ScriptedServer server({AwaitLines(6), Send("+1\r\n+2\r\n+3\r\n+4\r\n+5\r\n+6\r\n")});
  CorvaneClient client(server.Host(), server.Port());
  client.SetPipelineMode(true);
  for (int i = 0; i < 5; ++i) client.ExecuteCommand("INCR", {"n"});
  // Lowering the size below the queue's length sends nothing by itself. The next command brings
  // the queue to six, over the limit of two, and all six go out together, not in groups of two.
  client.SetBatchSize(2);
  EXPECT_EQ(client.QueuedCommandCount(), 5);
  EXPECT_EQ(server.Received(), "");
  EXPECT_EQ(client.ExecuteCommand("GET", {"n"}), "+1\r\n+2\r\n+3\r\n+4\r\n+5\r\n+6\r\n");
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += "INCR n\r\n";
  EXPECT_EQ(server.Received(), expected + "GET n\r\n");
}

TEST(ClientQueueTest, EmptyQueueFlushWritesNothing) {
  ScriptedServer server(Replies({"+OK\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ProcessCommandQueue(), "");
  client.Dispose();
  // QUIT being the whole recording proves that flushing the empty queue wrote not even a line
  // break.
  EXPECT_EQ(server.WaitForPeerClose(), "QUIT\r\n");
}

TEST(ClientQueueTest, EmptyRequestLineExpectsNoReply) {
  ScriptedServer server(Replies({":1\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  // Returns without reading. If it waited for a reply, it would take the :1 meant for EXISTS, and
  // each later reply would be off by one.
  EXPECT_EQ(client.ExecuteCommand(""), "");
  EXPECT_EQ(client.ExecuteCommand("EXISTS", {"k"}), ":1\r\n");
  // The server counts the empty line as a line and may answer before EXISTS arrives.
  const std::string expected = "\r\nEXISTS k\r\n";
  EXPECT_EQ(server.WaitForReceived(expected.size()), expected);
}

// The server answers a line of blanks, tabs, vertical tabs and form feeds with nothing at all:
// waiting for its reply would wait for ever. Each case is followed by a PING, which the server
// answers once it has every line.
struct WordlessCase {
  const char* name;
  std::function<std::string(CorvaneClient&)> send;
  std::string reply;  // what the wordless exchange returns
  std::string bytes;  // everything written, the PING included
  std::size_t lines;  // the lines in bytes
};

void PrintTo(const WordlessCase& c, std::ostream* os) {
  *os << c.name;
}

class WordlessLineTest : public ::testing::TestWithParam<WordlessCase> {};

TEST_P(WordlessLineTest, OwesNoReply) {
  const WordlessCase& c = GetParam();
  // The line count includes the PING, so one less is what the case itself writes. The batch case
  // has 4 lines: the server awaits 3, sends :1, then awaits the PING.
  ScriptedServer server({AwaitLines(c.lines - 1), Send(c.reply), AwaitLines(1), Send("+PONG\r\n")});
  CorvaneClient client(server.Host(), server.Port());
  auto exchange = std::async(std::launch::async, [&] {
    std::string reply = c.send(client);
    return reply + client.ExecuteCommand("PING");
  });
  if (exchange.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the client waits for a reply that never comes";
    // Ends the connection so that a blocked read returns; otherwise the get below would hang the
    // whole run after the failure was noted.
    server.Stop();
  }
  EXPECT_EQ(exchange.get(), c.reply + "+PONG\r\n");
  EXPECT_EQ(server.Received(), c.bytes);
}

// The text given to SendCommandInternal has a CRLF inside, so it makes two wordless lines and,
// with the PING, three.
INSTANTIATE_TEST_SUITE_P(
    Lines, WordlessLineTest,
    ::testing::Values(
        WordlessCase{"Blank", [](CorvaneClient& c) { return c.ExecuteCommand(" "); }, "",
                     " \r\nPING\r\n", 2},
        WordlessCase{"Tab", [](CorvaneClient& c) { return c.ExecuteCommand("\t"); }, "",
                     "\t\r\nPING\r\n", 2},
        WordlessCase{"EveryKind", [](CorvaneClient& c) { return c.ExecuteCommand(" \t\v\f"); }, "",
                     " \t\v\f\r\nPING\r\n", 2},
        WordlessCase{"SendCommandInternal",
                     [](CorvaneClient& c) { return c.SendCommandInternal("\t \r\n\f"); }, "",
                     "\t \r\n\f\r\nPING\r\n", 3},
        WordlessCase{"InsideABatch",
                     [](CorvaneClient& c) {
                       c.SetPipelineMode(true);
                       c.SetBatchSize(3);
                       c.ExecuteCommand("\t");
                       c.ExecuteCommand(" ");
                       // Fills the batch of three. Three lines go out but only GET owes a reply,
                       // so counting one reply for each queued command would wait for two that
                       // never come.
                       std::string reply = c.ExecuteCommand("GET", {"k"});
                       c.SetPipelineMode(false);
                       return reply;
                     },
                     ":1\r\n", "\t\r\n \r\nGET k\r\nPING\r\n", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing CRLF is added and a present one is not doubled. A lone line feed does not count as an
// ending, so the third text goes out with its line feed followed by a full CRLF.
TEST(ClientQueueTest, SendCommandInternalEndsTheTextWithExactlyOneCrLf) {
  ScriptedServer server(Replies({"+A\r\n", "+B\r\n", "+C\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.SendCommandInternal("PING"), "+A\r\n");
  EXPECT_EQ(client.SendCommandInternal("PING\r\n"), "+B\r\n");
  EXPECT_EQ(client.SendCommandInternal("PING x\n"), "+C\r\n");
  const std::string expected = "PING\r\nPING\r\nPING x\n\r\n";
  EXPECT_EQ(server.WaitForReceived(expected.size()), expected);
}

TEST(ClientQueueTest, LineBreaksAreRefusedBeforeAnythingIsQueuedOrSent) {
  ScriptedServer server;
  CorvaneClient client(server.Host(), server.Port());
  client.SetPipelineMode(true);
  client.ExecuteCommand("SET", {"a", "1"});
  // Let through, the argument would end its own line and DEL a would reach the server as a second
  // request. The count below stays at 1, the SET queued before.
  EXPECT_THROW(client.ExecuteCommand("SET", {"k", "v\r\nDEL a"}), CorvaneError);
  EXPECT_THROW(client.ExecuteCommand("PING\n"), CorvaneError);
  EXPECT_EQ(client.QueuedCommandCount(), 1);
  EXPECT_EQ(server.Received(), "");
}

TEST(ClientQueueTest, SetBatchSizeClampsAndRefuses) {
  ScriptedServer server;
  CorvaneClient client(server.Host(), server.Port());
  // Sizes above 10000 are cut to 10000. The row for 7 has to stay last: the refused sizes below
  // must leave exactly that value, which neither clamping to a limit would give.
  const std::vector<std::pair<std::int32_t, std::int32_t>> accepted = {
      {1, 1}, {10000, 10000}, {10001, 10000}, {INT_MAX, 10000}, {7, 7}};
  for (auto [size, expected] : accepted) {
    client.SetBatchSize(size);
    EXPECT_EQ(client.BatchSize(), expected) << size;
  }
  for (std::int32_t refused : {0, -1, INT_MIN}) {
    try {
      client.SetBatchSize(refused);
      ADD_FAILURE() << refused;
    } catch (const CorvaneError& e) {
      EXPECT_STREQ(e.what(), "Batch size must be greater than 0");
    }
    EXPECT_EQ(client.BatchSize(), 7);
  }
}

// The queued SET is dropped, not flushed, and the second Dispose writes nothing, so one QUIT is
// all the server sees. Callers who want queued commands carried out must flush before they
// dispose.
TEST(ClientLifeTest, DisposeSendsQuitOnceAndNeverTheQueue) {
  ScriptedServer server(Replies({"+OK\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  client.SetPipelineMode(true);
  client.ExecuteCommand("SET", {"a", "1"});
  client.Dispose();
  client.Dispose();
  EXPECT_EQ(server.WaitForPeerClose(), "QUIT\r\n");
  try {
    client.ExecuteCommand("GET", {"a"});
    ADD_FAILURE();
  } catch (const CorvaneError& e) {
    EXPECT_STREQ(e.what(), "Not connected to server");
  }
}

TEST(ClientLifeTest, AuthenticateFollowsTheLastReply) {
  // The second reply differs from success only in case and still counts as failure. Each call
  // replaces the earlier state, so the refusals undo the first success and the last call restores
  // it.
  ScriptedServer server(Replies({"+OK\r\n", "+ok\r\n", "-ERR invalid password\r\n", "+OK\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_TRUE(client.Authenticate(""));
  EXPECT_FALSE(client.Authenticate("two words"));
  EXPECT_FALSE(client.IsAuthenticated());
  EXPECT_FALSE(client.Authenticate("it's"));
  EXPECT_TRUE(client.Authenticate("x"));
  EXPECT_TRUE(client.IsAuthenticated());
  // A single quote is enough for an argument to be quoted, even with no blank in it.
  EXPECT_EQ(server.Received(), "AUTH \"\"\r\nAUTH \"two words\"\r\nAUTH \"it's\"\r\nAUTH x\r\n");
}

TEST(ClientLifeTest, PortsOutsideTheRangeFailWithoutTraffic) {
  ScriptedServer server;
  // The range must be checked before the port is narrowed: in 16 bits, 65536 would become 0 and -1
  // would become 65535, a port that could be connected to.
  for (std::int32_t port : {-1, 65536, INT_MAX}) {
    EXPECT_THROW(CorvaneClient(server.Host(), port), CorvaneError) << port;
  }
  EXPECT_EQ(server.ConnectionCount(), 0u);
}

TEST(ClientLifeTest, RefusedConnectionCarriesTheSystemsMessage) {
  std::uint16_t port;
  {
    // Lives only long enough to yield a port number. Once the scope ends nothing listens there, so
    // the connection below is refused.
    ScriptedServer gone;
    port = gone.Port();
  }
  try {
    CorvaneClient client("127.0.0.1", port);
    ADD_FAILURE();
  } catch (const SocketError& e) {
    EXPECT_NE(std::string(e.what()).find("Connection refused"), std::string::npos) << e.what();
  }
}

TEST(ClientLifeTest, UnresolvableHostFails) {
  // The .invalid domain is reserved and never resolves. An empty host is an error too and does not
  // stand for the local machine.
  EXPECT_THROW(CorvaneClient("no-such-host.invalid", 6379), CorvaneError);
  EXPECT_THROW(CorvaneClient("", 6379), CorvaneError);
}

TEST(ClientLifeTest, AddressLiteralsConnectOverTheirFamily) {
  // The family seen by the server is checked as well, so that a literal is known to connect over
  // its own kind of address.
  ScriptedServer v6(Replies({"+PONG\r\n"}), ScriptedServer::Family::IPv6);
  CorvaneClient overV6("::1", v6.Port());
  EXPECT_EQ(overV6.ExecuteCommand("PING"), "+PONG\r\n");
  EXPECT_EQ(v6.PeerFamily(), AF_INET6);

  ScriptedServer v4(Replies({"+PONG\r\n"}));
  CorvaneClient overV4("127.0.0.1", v4.Port());
  EXPECT_EQ(overV4.ExecuteCommand("PING"), "+PONG\r\n");
  EXPECT_EQ(v4.PeerFamily(), AF_INET);
}

TEST(ClientLifeTest, HostNameIsResolved) {
  ScriptedServer server(Replies({"+PONG\r\n"}));
  // This name can resolve to an IPv6 address first, while the server listens on IPv4; the client
  // must then go on to the next address.
  CorvaneClient client("localhost", server.Port());
  EXPECT_EQ(client.ExecuteCommand("PING"), "+PONG\r\n");
}

// An orderly end of the stream is not an error: each call gives an empty reply and the client
// still counts as connected. It goes on writing, as the three GETs and the QUIT in the recording
// show, so callers cannot learn from IsConnected that the server has finished.
TEST(ClientLifeTest, ServerThatClosesGivesEmptyRepliesWhileStillConnected) {
  ScriptedServer server({AwaitLines(1), Close()});
  CorvaneClient client(server.Host(), server.Port());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client.ExecuteCommand("GET", {"a"}), "");
    EXPECT_TRUE(client.IsConnected());
  }
  client.Dispose();
  EXPECT_EQ(server.WaitForPeerClose(), "GET a\r\nGET a\r\nGET a\r\nQUIT\r\n");
}

TEST(ClientLifeTest, WritingToAGonePeerFailsWithoutKillingTheProcess) {
  ScriptedServer server(Replies({"+OK\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ExecuteCommand("SET", {"a", "1"}), "+OK\r\n");
  server.Stop();
  bool failed = false;
  // The first write after the peer has gone may still succeed, because the system learns of the
  // loss only from the peer's answer. Such a call gives an empty reply, so the loop repeats until
  // a write fails. An unhandled SIGPIPE would end the test process here.
  for (int i = 0; i < 50 && !failed; ++i) {
    try {
      EXPECT_EQ(client.ExecuteCommand("SET", {"a", std::string(4096, 'x')}), "");
    } catch (const SocketError& e) {
      failed = true;
      EXPECT_FALSE(std::string(e.what()).empty());
    }
  }
  EXPECT_TRUE(failed);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_THROW(client.ExecuteCommand("GET", {"a"}), CorvaneError);
  client.Dispose();
}

// While a batch waits for the socket to take more, the client also waits for replies: a failure
// of that wait is no write failure. No descriptor may be waited on once RLIMIT_NOFILE is 0, so
// the wait of a large write to a peer that never reads fails; in a child, which may lose it.
TEST(ClientLifeDeathTest, FailedWaitIsReportedAsAWait) {
  const testing::Listener listener = testing::ListenTcp("127.0.0.1", 0);  // never accepts
  EXPECT_EXIT(
      {
        CorvaneClient client("127.0.0.1", listener.port);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        rlimit none = limit;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
        try {
          client.ExecuteCommand("SET", {"k", std::string(std::size_t{64} << 20, 'x')});
        } catch (const SocketError& e) {
          setrlimit(RLIMIT_NOFILE, &limit);  // the sanitizers' checks need descriptors
          std::fprintf(stderr, "%s\n", e.what());
          std::_Exit(client.IsConnected() ? 4 : 3);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "Waiting on the connection failed: Invalid argument");
}

// Unlike an orderly close, a reset makes the read fail. The first call reports the socket error
// and changes the state; the second is refused because of that state, with the same message as
// after Dispose.
TEST(ClientLifeTest, ResetMovesToNotConnected) {
  ScriptedServer server({AwaitLines(1), testing::Reset()});
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_THROW(client.ExecuteCommand("GET", {"a"}), SocketError);
  EXPECT_FALSE(client.IsConnected());
  try {
    client.ExecuteCommand("GET", {"a"});
    ADD_FAILURE();
  } catch (const CorvaneError& e) {
    EXPECT_STREQ(e.what(), "Not connected to server");
  }
  client.Dispose();  // no QUIT: nothing to send to
}

// Whole replies, however they arrive.

TEST(ClientReplyTest, DrippedReplyComesBackWholeAndAlone) {
  // The header announces three elements of different kinds: a plain line, a text with its length
  // in front and a number. Sent one byte at a time, it can be returned whole only if the client
  // works out where the reply ends and does not take a pause for the end.
  const std::string reply = "*3\r\n+red\r\n$5\r\ngreen\r\n:7\r\n";
  ScriptedServer server(
      {AwaitLines(1), SendChunked(reply, 1, 1ms), AwaitLines(1), Send("+OK\r\n")});
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ExecuteCommand("LRANGE", {"k", "0", "-1"}), reply);
  // A reply of its own shows that the previous call left nothing unread and took nothing too much.
  EXPECT_EQ(client.ExecuteCommand("SET", {"k", "v"}), "+OK\r\n");
}

TEST(ClientReplyTest, ReplyLargerThanTheReceiveBufferComesBackWhole) {
  // 3 << 20 is 3145728 bytes, far more than one read is likely to deliver.
  const std::string value(3 << 20, 'v');
  ScriptedServer server(Replies({"+" + value + "\r\n", ":1\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ExecuteCommand("GET", {"big"}), "+" + value + "\r\n");
  EXPECT_EQ(client.ExecuteCommand("DEL", {"big"}), ":1\r\n");
}

TEST(ClientReplyTest, BatchOfTenThousandRepliesComesBackWhole) {
  std::string replies;
  for (int i = 0; i < 10000; ++i) replies.append(":").append(std::to_string(i)).append("\r\n");
  // Pieces of 4096 bytes pay no heed to where replies end, so some replies are cut in two and must
  // be joined again.
  ScriptedServer server(
      {AwaitLines(10000), SendChunked(replies, 4096, 0ms), AwaitLines(1), Send("+PONG\r\n")});
  CorvaneClient client(server.Host(), server.Port());
  client.SetPipelineMode(true);
  client.SetBatchSize(10000);
  std::string last;
  // Only the last of the 10000 calls reaches the batch size and returns replies; the others return
  // the QUEUED text, which is overwritten.
  for (int i = 0; i < 10000; ++i) last = client.ExecuteCommand("INCR", {"n"});
  EXPECT_EQ(last, replies);
  EXPECT_EQ(client.ExecuteCommand("PING"), "+PONG\r\n");
}

// A server that stops reading while it sends its replies, with the batch and its replies both
// far larger than the socket buffers: the client takes the replies while it writes.
TEST(ClientReplyTest, BatchLargerThanTheSocketBuffersNeverDeadlocks) {
  constexpr int kLines = 10000;
  const std::string key(2048, 'k');
  const std::string value(4096, 'v');
  std::string replies;
  for (int i = 0; i < kLines; ++i) replies += "$4096\r\n" + value + "\r\n";
  // The server reads one line and then only writes. A request line has 2054 bytes and a reply
  // 4105, so about 20 MB of requests meet 41 MB of replies. A client that wrote its whole batch
  // before reading would leave both sides blocked on full buffers.
  ScriptedServer server({AwaitLines(1), Send(replies)});
  CorvaneClient client(server.Host(), server.Port());
  client.SetPipelineMode(true);
  client.SetBatchSize(kLines);
  auto exchange = std::async(std::launch::async, [&] {
    std::string last;
    for (int i = 0; i < kLines; ++i) last = client.ExecuteCommand("GET", {key});
    return last;
  });
  if (exchange.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "client and server both wait to write";
    server.Stop();
  }
  const std::string reply = exchange.get();
  EXPECT_EQ(reply.size(), replies.size());
  // Compared as a truth value so that a mismatch does not print megabytes of text; the size check
  // before it gives the useful hint.
  EXPECT_TRUE(reply == replies);
  std::string batch;
  for (int i = 0; i < kLines; ++i) batch += "GET " + key + "\r\n";
  const std::string received = server.WaitForReceived(batch.size());
  EXPECT_EQ(received.size(), batch.size());
  EXPECT_TRUE(received == batch);
}

TEST(ClientReplyTest, CharacterSplitAcrossReadsIsDecodedWhole) {
  // The pause makes it likely that the two bytes of one character arrive in separate reads.
  // Decoding each read on its own would turn both halves into replacement characters.
  ScriptedServer server({AwaitLines(1), Send("+caf\xC3"), testing::Pause(50ms), Send("\xA9\r\n"),
                         AwaitLines(1), Send("+\xE2\x82\xAC\r\n")});
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ExecuteCommand("GET", {"k"}), "+caf\xC3\xA9\r\n");
  EXPECT_EQ(client.ExecuteCommand("GET", {"e"}), "+\xE2\x82\xAC\r\n");
}

// The stray byte and the cut-off sequence each become one replacement character, so the two bytes
// \xE2\x82 give one and not two. The literals are split before the b because b is a hex digit and
// would otherwise be read as part of the escape.
TEST(ClientReplyTest, IllFormedBytesBecomeReplacementCharacters) {
  ScriptedServer server(
      Replies({"+a\xFF"
               "b\xE2\x82\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ExecuteCommand("GET", {"k"}),
            "+a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\r\n");
}

TEST(ClientReplyTest, CloseMidReplyGivesWhatHadArrived) {
  // The header promises three elements but the stream ends after one. The call hands back the
  // incomplete text without throwing, so a caller who parses it must be ready for fewer elements
  // than announced.
  ScriptedServer server({AwaitLines(1), Send("*3\r\n+a\r\n"), Close()});
  CorvaneClient client(server.Host(), server.Port());
  EXPECT_EQ(client.ExecuteCommand("LRANGE", {"k", "0", "-1"}), "*3\r\n+a\r\n");
  EXPECT_TRUE(client.IsConnected());
}

}  // namespace
}  // namespace corvane
