/*
 * Drives ScriptedServer over real loopback connections, with RawClient or the bare socket helpers
 * on the client side. The server records on its own threads, so a test waits for a byte count or
 * for the end of the stream before it compares what was received.
 */
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "tests/support/raw_client.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(ScriptedServer, AnswersEachLineAndRecordsEveryByte) {
  ScriptedServer server(Replies({"+first\r\n", ":2\r\n"}));
  RawClient client(server.Host(), server.Port());
  // Both lines in one write: each AwaitLines still finds its own line.
  EXPECT_EQ(client.Exchange("A 1\r\nB \"x y\"\r\n", "+first\r\n:2\r\n"), "+first\r\n:2\r\n");
  client.Write("after the script\r\n");
  // The text sent after the script gets no answer to wait for, so its arrival is awaited by the
  // total length.
  const std::string all = "A 1\r\nB \"x y\"\r\nafter the script\r\n";
  EXPECT_EQ(server.WaitForReceived(all.size()), all);
  EXPECT_EQ(server.ConnectionCount(), 1u);
  EXPECT_EQ(server.PeerFamily(), AF_INET);
}

// Covers a line end cut in two. Waiting for 4 bytes ("ONE\r") and then 7 (with "\nTW") keeps the
// writes from merging into one read; the reply may come only after the second CR LF.
TEST(ScriptedServer, WaitsForLinesSplitAcrossWrites) {
  ScriptedServer server({AwaitLines(2), Send("+both\r\n")});
  RawClient client(server.Host(), server.Port());
  client.Write("ONE\r");
  server.WaitForReceived(4);  // the CR and the LF reach the server in separate reads
  client.Write("\nTW");
  server.WaitForReceived(7);
  client.Write("O\r\n");
  EXPECT_EQ(client.Read(7), "+both\r\n");
}

// Ten bytes in pieces of one mean nine pauses of 2 ms, so the reply takes at least about 18 ms.
TEST(ScriptedServer, DripsAReplyOneBytePerWrite) {
  ScriptedServer server({AwaitLines(), SendChunked("+dripped\r\n", 1, 2ms)});
  RawClient client(server.Host(), server.Port());
  client.Write("GET k\r\n");
  // Each byte arrives on its own.
  for (char expected : std::string("+dripped\r\n"))
    EXPECT_EQ(client.Read(1), std::string(1, expected));
}

TEST(ScriptedServer, CloseEndsTheStreamAndKeepsRecording) {
  ScriptedServer server({AwaitLines(), Close()});
  RawClient client(server.Host(), server.Port());
  client.Write("QUIT\r\n");
  // Seeing end of stream first proves that the late line is written after the server's half close.
  // The client's own shutdown further down then ends the server's reading; without it
  // WaitForPeerClose would run into its timeout.
  EXPECT_TRUE(client.AtEnd());
  client.Write("late\r\n");
  ::shutdown(client.Fd(), SHUT_WR);
  EXPECT_EQ(server.WaitForPeerClose(), "QUIT\r\nlate\r\n");
}

TEST(ScriptedServer, HangupEndsTheStreamAndRefusesLaterBytes) {
  ScriptedServer server({AwaitLines(), Hangup()});
  RawClient client(server.Host(), server.Port());
  client.Write("QUIT\r\n");
  EXPECT_TRUE(client.AtEnd());
  // Returns although the client has not closed, because the Hangup step marks the connection as
  // ended.
  EXPECT_EQ(server.WaitForPeerClose(), "QUIT\r\n");
  // The first late write draws a reset, so a later one fails.
  bool failed = false;
  // A send succeeds once the local system has taken the bytes, so failure shows only after the
  // reset has come back; hence the repeated tries.
  for (int i = 0; i < 100 && !failed; ++i) failed = !SendAll(client.Fd(), "late\r\n");
  EXPECT_TRUE(failed);
  EXPECT_EQ(server.Received(), "QUIT\r\n");
}

TEST(ScriptedServer, ResetAbortsTheConnection) {
  ScriptedServer server({AwaitLines(), Reset()});
  RawClient client(server.Host(), server.Port());
  client.Write("GET k\r\n");
  char byte;
  // Cleared so that the value checked below comes from this read.
  errno = 0;
  EXPECT_LT(RecvSome(client.Fd(), &byte, 1), 0);
  EXPECT_EQ(errno, ECONNRESET);
}

TEST(ScriptedServer, ListensOnIpv6Loopback) {
  ScriptedServer server(Replies({"+OK\r\n"}), ScriptedServer::Family::IPv6);
  EXPECT_EQ(server.Host(), "::1");
  RawClient client(server.Host(), server.Port());
  EXPECT_EQ(client.Exchange("PING\r\n", "+OK\r\n"), "+OK\r\n");
  EXPECT_EQ(server.PeerFamily(), AF_INET6);
}

TEST(ScriptedServer, StopEndsBlockedConnectionsAndKeepsTheRecord) {
  ScriptedServer server({AwaitLines(5), Pause(1h)});
  RawClient first(server.Host(), server.Port());
  RawClient second(server.Host(), server.Port());
  first.Write("one\r\n");
  second.Write("two\r\n");
  // Each line is 5 bytes with its CR LF. Waiting for both makes the record complete before Stop;
  // both scripts still lack four lines and sit in a blocking read.
  server.WaitForReceived(5, 0);
  server.WaitForReceived(5, 1);
  server.Stop();  // would hang on the await or the pause if it did not wake them
  EXPECT_TRUE(first.AtEnd());
  EXPECT_EQ(server.Received(0) + server.Received(1), "one\r\ntwo\r\n");
  EXPECT_EQ(server.Received(7), "");
}

}  // namespace
}  // namespace corvane::testing
