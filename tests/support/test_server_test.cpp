/*
 * Checks the test server from outside: the real executable runs as a child process, and the tests
 * talk to it over loopback connections. Protocol tests use a raw socket client and compare exact
 * reply bytes, while those tied to the shell's help go through the shell's word splitter and the
 * client library. Tests that need a running server start their own, so keys carry over between the
 * requests and connections of one test but not to the next. The usage test instead runs the
 * executable to its end and looks at its exit status and output.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "client/corvane_client.h"
#include "shell/program.h"
#include "tests/shell/recording_terminal.h"
#include "tests/support/process.h"
#include "tests/support/raw_client.h"
#include "tests/support/test_server_process.h"

namespace corvane::testing {
namespace {

using Exchanges = std::vector<std::pair<std::string, std::string>>;

// Runs each request line on one connection, in order, and checks the exact reply bytes.
void ExpectExchanges(RawClient& client, const Exchanges& exchanges) {
  for (const auto& [request, reply] : exchanges) {
    // The line end is added here, so table rows leave it out. A mismatch doesn't stop the loop,
    // and as requests build on the state left by earlier ones, one wrong reply can bring on more
    // failures further down; look at the first.
    EXPECT_EQ(client.Exchange(request + "\r\n", reply), reply) << "request: " << request;
  }
}

// Pins the reply form of a command: "+" for text, ":" for a count or position, "*" for a list,
// "$-1" for nothing there, "-ERR" for an error. An empty value ("+") thus differs from a missing
// one ("$-1"). The line with the open quote also shows that a parse error leaves the connection
// usable, since AUTH is answered after it.
TEST(TestServer, AnswersEveryCommandInItsReplyForm) {
  TestServerProcess server;
  RawClient client("127.0.0.1", server.Port());
  const std::string wrongType =
      "-ERR WRONGTYPE Operation against a key holding the wrong kind of value\r\n";
  // Rows depend on their order. List l goes z a b c, then a b c after LPOP, a B c after LSET, and
  // a B c a a after RPUSH. There the second a is at 3 and the last at 4, but MAXLEN 3 looks only
  // at a B c and finds no second one. HSET counts new fields only, so changing f1 while adding f2
  // gives 1. HGETALL keeps the order of first setting, so f0 comes last. KEYS joins its matches
  // with a bare LF inside one reply, in a fixed order although the store's table is unordered.
  ExpectExchanges(
      client, {
                  {"PING", "+PONG\r\n"},
                  {"ping \"hello there\"", "+hello there\r\n"},
                  {"ECHO 'it\\'s'", "+it's\r\n"},
                  {"SET greeting \"Hello World\"", "+OK\r\n"},
                  {"get greeting", "+Hello World\r\n"},
                  {"GET missing", "$-1\r\n"},
                  {"SET empty \"\"", "+OK\r\n"},
                  {"GET empty", "+\r\n"},
                  {"SET user:1 a", "+OK\r\n"},
                  {"SET user:2 b", "+OK\r\n"},
                  {"KEYS user:*", "+user:1\nuser:2\r\n"},
                  {"KEYS user:[^1]", "+user:2\r\n"},
                  {"KEYS nothing*", "+\r\n"},
                  {"DEL user:1 user:2 missing", ":2\r\n"},
                  {"HSET h f1 v1", ":1\r\n"},
                  {"HSET h f1 v1b f2 v2", ":1\r\n"},
                  {"HGET h f1", "+v1b\r\n"},
                  {"HGET h nope", "$-1\r\n"},
                  {"HEXISTS h f2", ":1\r\n"},
                  {"HMSET h f3 v3 f0 v0", "+OK\r\n"},
                  {"HGETALL h", "*8\r\n+f1\r\n+v1b\r\n+f2\r\n+v2\r\n+f3\r\n+v3\r\n+f0\r\n+v0\r\n"},
                  {"HDEL h f2 f9", ":1\r\n"},
                  {"HGETALL nohash", "*0\r\n"},
                  {"RPUSH l b c", ":2\r\n"},
                  {"LPUSH l a z", ":4\r\n"},
                  {"LRANGE l 0 -1", "*4\r\n+z\r\n+a\r\n+b\r\n+c\r\n"},
                  {"LRANGE l -2 100", "*2\r\n+b\r\n+c\r\n"},
                  {"LRANGE l 3 1", "*0\r\n"},
                  {"LPOP l", "+z\r\n"},
                  {"LLEN l", ":3\r\n"},
                  {"LINDEX l -1", "+c\r\n"},
                  {"LINDEX l 3", "$-1\r\n"},
                  {"LSET l 1 B", "+OK\r\n"},
                  {"LSET l 5 x", "-ERR index out of range\r\n"},
                  {"RPUSH l a a", ":5\r\n"},
                  {"LPOS l a", ":0\r\n"},
                  {"LPOS l a RANK 2", ":3\r\n"},
                  {"LPOS l a RANK -1", ":4\r\n"},
                  {"LPOS l a RANK 2 MAXLEN 3", "$-1\r\n"},
                  {"LPOS l nope", "$-1\r\n"},
                  {"LREM l -1 a", ":1\r\n"},
                  {"LRANGE l 0 -1", "*4\r\n+a\r\n+B\r\n+c\r\n+a\r\n"},
                  {"LREM l 0 a", ":2\r\n"},
                  {"LTRIM l 1 -1", "+OK\r\n"},
                  {"LRANGE l 0 -1", "*1\r\n+c\r\n"},
                  {"RPOP l", "+c\r\n"},
                  {"LLEN l", ":0\r\n"},
                  {"RPOP l", "$-1\r\n"},
                  {"LPUSH greeting x", wrongType},
                  {"HGET greeting f", wrongType},
                  {"GET h", wrongType},
                  {"GET", "-ERR wrong number of arguments for 'get' command\r\n"},
                  {"HSET h f", "-ERR wrong number of arguments for 'hset' command\r\n"},
                  {"LRANGE l a 1", "-ERR value is not an integer or out of range\r\n"},
                  {"FLY away", "-ERR unknown command 'FLY'\r\n"},
                  {"SET k \"open", "-ERR Protocol error: unbalanced quotes\r\n"},
                  {"AUTH pw", "-ERR AUTH called without any password configured\r\n"},
              });
}

// Covers the type checks, LGET, the save commands and HELP's errors. One key of each kind is set
// first, so that an existence command can be asked about its own kind, both others and a missing
// key.
TEST(TestServer, AnswersTheCommandsTheShellAdvertises) {
  TestServerProcess server;
  RawClient client("127.0.0.1", server.Port());
  const std::string wrongType =
      "-ERR WRONGTYPE Operation against a key holding the wrong kind of value\r\n";
  const std::string memoryOnly =
      "-ERR this server keeps its data in memory only; nothing is saved to disk\r\n";
  // LGET changes its reply form with its argument count: a missing key gives an empty list without
  // an index but "$-1" with one. Index -1 counts from the end, so in a b c it gives c.
  ExpectExchanges(client,
                  {
                      {"SET s v", "+OK\r\n"},
                      {"RPUSH l a b c", ":3\r\n"},
                      {"HSET h f v", ":1\r\n"},
                      // Each asks for its own kind of value; another kind is no error.
                      {"SEXISTS s", ":1\r\n"},
                      {"SEXISTS l", ":0\r\n"},
                      {"SEXISTS h", ":0\r\n"},
                      {"sexists missing", ":0\r\n"},
                      {"LEXISTS l", ":1\r\n"},
                      {"LEXISTS s", ":0\r\n"},
                      {"LEXISTS h", ":0\r\n"},
                      {"LEXISTS missing", ":0\r\n"},
                      {"HASKEY h", ":1\r\n"},
                      {"HASKEY s", ":0\r\n"},
                      {"HASKEY l", ":0\r\n"},
                      {"HASKEY missing", ":0\r\n"},
                      {"SEXISTS", "-ERR wrong number of arguments for 'sexists' command\r\n"},
                      {"HASKEY h s", "-ERR wrong number of arguments for 'haskey' command\r\n"},
                      // LGET as LRANGE key 0 -1, and with an index as LINDEX.
                      {"LGET l", "*3\r\n+a\r\n+b\r\n+c\r\n"},
                      {"LGET l 1", "+b\r\n"},
                      {"LGET l -1", "+c\r\n"},
                      {"LGET l 3", "$-1\r\n"},
                      {"LGET missing", "*0\r\n"},
                      {"LGET missing 0", "$-1\r\n"},
                      {"LGET s", wrongType},
                      {"LGET s 0", wrongType},
                      {"LGET l one", "-ERR value is not an integer or out of range\r\n"},
                      {"LGET l 0 1", "-ERR wrong number of arguments for 'lget' command\r\n"},
                      // Nothing is ever saved, and no reply claims otherwise.
                      {"SAVE", memoryOnly},
                      {"bgsave", memoryOnly},
                      {"SAVE now", "-ERR wrong number of arguments for 'save' command\r\n"},
                      {"HELP SAVE", "-ERR unknown HELP topic 'SAVE', try HELP EMAIL\r\n"},
                      {"HELP", "-ERR wrong number of arguments for 'help' command\r\n"},
                  });
}

// Sends one line as the shell does: split into words, the first the command.
std::string SendLine(CorvaneClient& client, std::string_view line) {
  // The line must hold at least one word: front() and subspan(1) are undefined on an empty vector.
  // A lone command is fine, its arguments being an empty span. The span only views words, which
  // lives until the call returns.
  const std::vector<std::string> words = shell::Program::SplitCommandLine(line);
  return client.ExecuteCommand(words.front(), std::span(words).subspan(1));
}

// Takes the commands from the shell's own help output, so a command advertised there without
// support in the server fails here.
TEST(TestServer, KnowsEveryServerCommandInTheShellsHelp) {
  TestServerProcess server;
  RecordingTerminal help;
  shell::Program::PrintBasicCommands(help);
  int sent = 0;
  for (const std::string& line : help.lines) {
    const std::size_t mark = line.find(" #");
    if (line.starts_with('\n') || mark == std::string::npos) continue;  // a heading
    // Cuts the description and the padding before it. In "GET key  # x" the mark is 8, the last
    // non-blank at or before it is 6, and the first 7 characters give "GET key".
    std::string command = line.substr(0, line.find_last_not_of(' ', mark) + 1);
    // Compared with the whole entry, so HELP followed by a topic would still be sent.
    if (command == "HELP" || command == "EXIT" || command == "CLS, CLEAR") continue;  // built-in
    CorvaneClient client("127.0.0.1", server.Port());  // QUIT among them ends a connection
    const std::string reply = SendLine(client, command);
    // Other errors pass, since the question is only whether the command is known; keys left by
    // earlier commands may well cause some.
    EXPECT_FALSE(reply.starts_with("-ERR unknown command")) << command << ": " << reply;
    EXPECT_FALSE(reply.empty()) << command;
    ++sent;
  }
  // Without the count, a change in the help's layout that made the loop skip its lines would pass
  // unnoticed. It has to follow when the help gains or loses a server command.
  EXPECT_EQ(sent, 25);
}

TEST(TestServer, HelpEmailGivesExamplesThatRunAsTyped) {
  TestServerProcess server;
  CorvaneClient client("127.0.0.1", server.Port());
  const std::string reply = SendLine(client, "HELP EMAIL");
  ASSERT_TRUE(reply.starts_with("*")) << reply;
  std::vector<std::string> elements;
  // Takes the array apart by hand: after the "*N" line, each element is "+", its text and CR LF.
  // The assertions in the loop stop at a malformed element before its bounds are used.
  for (std::size_t start = reply.find("\r\n") + 2; start < reply.size();) {
    const std::size_t end = reply.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << reply;
    ASSERT_EQ(reply[start], '+') << reply;
    elements.push_back(reply.substr(start + 1, end - start - 1));
    start = end + 2;
  }
  // The announced count must equal the elements found: in "*12\r\n" the CR is at 3, so the two
  // characters from 1 on are the count.
  EXPECT_EQ(reply.substr(1, reply.find("\r\n") - 1), std::to_string(elements.size()));
  EXPECT_TRUE(elements.at(1).starts_with(R"(HSET email:1 subject "Hello World")")) << reply;

  // Each example, up to its "#", as a user would type it into the shell.
  int examples = 0;
  // Run in the order given on one server, so an example may use what an earlier one stored.
  for (const std::string& element : elements) {
    const std::size_t mark = element.find(" #");
    if (mark == std::string::npos) continue;
    const std::string example = element.substr(0, mark);
    const std::string answer = SendLine(client, example);
    // Both an error ("-") and a missing value ("$-1") fail, so an example has to find the data it
    // asks for.
    EXPECT_TRUE(answer.starts_with(":") || answer.starts_with("+") || answer.starts_with("*"))
        << example << ": " << answer;
    ++examples;
  }
  EXPECT_GE(examples, 5);
  // Shows that the quoted subject arrived as one value, blank included, and that no later example
  // removed it.
  EXPECT_EQ(SendLine(client, "HGET email:1 subject"), "+Hello World\r\n");
  EXPECT_EQ(SendLine(client, "HASKEY email:1"), ":1\r\n");
}

// One run of the executable and what it must leave behind.
struct Invocation {
  // At least one, as the failure message uses the first.
  std::vector<std::string> args;
  // 0 after --help, 2 after a usage error.
  int exitStatus;
  std::string out;  // a part of standard output ("" for none at all)
  std::string err;  // a part of standard error ("" for none at all)
};

// These runs end while the options are still being read, before anything is bound, so no signal is
// needed to stop them. Options are taken in order: "--port 0 --help" accepts the port, then prints
// the usage. 65536 is the first port past the valid range.
TEST(TestServer, ShowsItsUsageOnRequestAndOnAWrongOption) {
  const std::string usage = "usage: corvane_test_server [--port N]";
  const Invocation invocations[] = {
      {{"--help"}, 0, usage, ""},
      {{"--port", "0", "--help"}, 0, usage, ""},
      {{"--nope"}, 2, "", "corvane_test_server: unknown option --nope\n" + usage},
      {{"--port"}, 2, "", "corvane_test_server: missing value for --port\n" + usage},
      {{"--port", "65536"}, 2, "", "corvane_test_server: bad port\n" + usage},
  };
  for (const Invocation& run : invocations) {
    const ProcessResult result = RunProcess(TestServerPath(), run.args, "");
    const std::string what = "args: " + run.args.front() + (run.args.size() > 1 ? " ..." : "");
    EXPECT_EQ(result.exitStatus, run.exitStatus) << what;
    // Checks both streams each time, so usage that was asked for must stay off standard error, and
    // a complaint off standard output.
    for (const auto& [stream, part] : {std::pair{&result.out, &run.out}, {&result.err, &run.err}}) {
      // An empty part needs a comparison of its own, because find("") succeeds on any text.
      if (part->empty()) {
        EXPECT_EQ(*stream, "") << what;
      } else {
        EXPECT_NE(stream->find(*part), std::string::npos) << what << "\n" << *stream;
      }
    }
  }
}

TEST(TestServer, AnswersAPipelinedBatchInOrderAndEmptyLinesWithNothing) {
  TestServerProcess server;
  RawClient client("127.0.0.1", server.Port());
  std::string batch;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    batch += "SET k" + std::to_string(i) + " v" + std::to_string(i) + "\r\n";
    expected += "+OK\r\n";
    // Happens for 10 values of i, adding 20 lines without words among the 1000 SETs. A reply to
    // one of them would shift the bytes that follow.
    if (i % 100 == 0) batch += "\r\n  \r\n";  // empty and blank lines: no reply
  }
  batch += "GET k999\nGET k0\r\n";  // a bare LF ends a line too
  expected += "+v999\r\n+v0\r\n";
  EXPECT_EQ(client.Exchange(batch, expected), expected);
  // Nothing more is owed: the next reply is PING's own.
  EXPECT_EQ(client.Exchange("PING\r\n", "+PONG\r\n"), "+PONG\r\n");
}

TEST(TestServer, CarriesALargeValueArrivingInManyReads) {
  TestServerProcess server;
  RawClient client("127.0.0.1", server.Port());
  std::string value(3 << 20, 'x');
  // Marks the filler so that lost or moved bytes show: 'a' at 0, 'r' at 4099 (remainder 17), and
  // so on. The step is 3 more than 4096, so the marks drift against blocks of that size.
  for (std::size_t i = 0; i < value.size(); i += 4099) value[i] = static_cast<char>('a' + i % 26);
  // The request goes out in three writes and its line end only with the last, so the server has to
  // keep the unfinished line across reads.
  client.Write("SET big ");
  client.Write(value);
  EXPECT_EQ(client.Exchange("\r\n", "+OK\r\n"), "+OK\r\n");
  std::string reply = "+" + value + "\r\n";
  EXPECT_EQ(client.Exchange("GET big\r\n", reply), reply);
}

// Even an unknown command gets the NOAUTH reply, so the password check must come before the
// command lookup. A failed AUTH leaves the connection locked.
TEST(TestServer, RequiresAuthWhenGivenAPassword) {
  // The blank in the password means AUTH must send it quoted to keep it one word.
  TestServerProcess server("s3cret pw");
  RawClient client("127.0.0.1", server.Port());
  const std::string noAuth = "-ERR NOAUTH Authentication required.\r\n";
  ExpectExchanges(client, {
                              {"PING", noAuth},
                              {"GET k", noAuth},
                              {"NOSUCH", noAuth},
                              {"AUTH wrong", "-ERR invalid password\r\n"},
                              {"SET k v", noAuth},
                              {"AUTH \"s3cret pw\"", "+OK\r\n"},
                              {"SET k v", "+OK\r\n"},
                              {"GET k", "+v\r\n"},
                          });
  // Authentication belongs to the connection.
  RawClient other("127.0.0.1", server.Port());
  // The key exists by now and the first connection is still open and authenticated, yet neither
  // helps the second one.
  EXPECT_EQ(other.Exchange("GET k\r\n", noAuth), noAuth);
}

TEST(TestServer, QuitAnswersThenCloses) {
  TestServerProcess server;
  RawClient client("127.0.0.1", server.Port());
  // PING travels in the same write, behind QUIT, and must go unanswered: the stream ends right
  // after "+OK".
  EXPECT_EQ(client.Exchange("QUIT\r\nPING\r\n", "+OK\r\n"), "+OK\r\n");
  EXPECT_TRUE(client.AtEnd());
}

TEST(TestServer, ServesManyConnectionsOverOneStore) {
  TestServerProcess server;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&server] {
      RawClient client("127.0.0.1", server.Port());
      for (int i = 0; i < 200; ++i) {
        // Waiting for the reply before the next push means that all of a thread's pushes are done
        // when it ends.
        client.Write("RPUSH shared x\r\n");
        client.ReadLine();
      }
    });
  }
  // Joined before the count is read, so 8 threads of 200 pushes must give exactly 1600; an update
  // lost between connections would leave fewer.
  for (std::thread& thread : threads) thread.join();
  RawClient client("127.0.0.1", server.Port());
  EXPECT_EQ(client.Exchange("LLEN shared\r\n", ":1600\r\n"), ":1600\r\n");
}

// A peer that writes a whole batch before it reads anything, its replies far larger than the
// socket buffers: a server that stops reading while they back up leaves both sides writing for
// ever. The parameter: whether the peer then closes its sending side.
class LargeBatch : public ::testing::TestWithParam<bool> {};

// The batch is 10000 requests of 2054 bytes, about 20 MB, and the replies are 4099 bytes each,
// about 41 MB. The client reads none of them until its last request is written.
TEST_P(LargeBatch, IsReadWholeWhileItsRepliesBackUp) {
  constexpr int kKeys = 10000;
  // The prefix must not be longer than size, or the unsigned subtraction wraps. The number in it
  // makes each key and value distinct, so a reply that is out of order can't match.
  const auto padded = [](const std::string& prefix, std::size_t size, char fill) {
    return prefix + std::string(size - prefix.size(), fill);
  };
  const auto key = [&](int i) { return padded("key:" + std::to_string(i) + ":", 2048, 'k'); };
  const auto value = [&](int i) { return padded("value:" + std::to_string(i) + ":", 4096, 'v'); };

  TestServerProcess server;
  RawClient client("127.0.0.1", server.Port());
  // Sets the values in 20 rounds, each answered by just 2500 bytes. kKeys has to stay a multiple
  // of 500, as the inner loop doesn't check it.
  for (int first = 0; first < kKeys; first += 500) {  // batches whose replies stay small
    std::string batch;
    std::string oks;
    for (int i = first; i < first + 500; ++i) {
      batch += "SET " + key(i) + " " + value(i) + "\r\n";
      oks += "+OK\r\n";
    }
    ASSERT_EQ(client.Exchange(batch, oks), oks);
  }

  std::string batch;
  std::string expected;
  for (int i = 0; i < kKeys; ++i) {
    batch += "GET " + key(i) + "\r\n";
    expected += "+" + value(i) + "\r\n";
  }
  // Bounded, so that a server that stops reading fails the test instead of hanging it.
  const timeval timeout{10, 0};
  // Set before the write it limits; it applies to sending only, so the reads below have no such
  // bound.
  ASSERT_EQ(setsockopt(client.Fd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout), 0);
  ASSERT_NO_THROW(client.Write(batch)) << "the server stopped reading the batch";
  if (GetParam()) {
    // Ends only the sending direction. The server sees the end of the stream after the last
    // request and still owes its replies, which this side can go on reading.
    ASSERT_EQ(::shutdown(client.Fd(), SHUT_WR), 0);
  }

  const std::string replies = client.Read(expected.size());
  ASSERT_EQ(replies.size(), expected.size());
  // Compared as a bool because EXPECT_EQ would print both strings, some 41 MB each, on a failure.
  EXPECT_TRUE(replies == expected) << "the replies differ from the values set";
  // After the half-close the server must close once the replies are out; otherwise the connection
  // must still serve requests.
  if (GetParam()) {
    EXPECT_TRUE(client.AtEnd());
  } else {
    EXPECT_EQ(client.Exchange("PING\r\n", "+PONG\r\n"), "+PONG\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(TestServer, LargeBatch, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The name becomes the end of the test's full name, so it must be
                           // unique within the suite and made of letters, digits or underscores.
                           return info.param ? "ThenClosesItsSide" : "ThenGoesOn";
                         });

}  // namespace
}  // namespace corvane::testing
