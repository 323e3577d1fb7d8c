/*
 * Pins the bytes each typed operation of CorvaneClient sends and how it turns a reply into a bool,
 * number, text, list or map. A scripted server plays the other side, so replies of an unexpected
 * form and closed connections can be produced at will. Each table row is run once with an expected
 * and a foreign reply and once with a server that closes. Later tests cover a disposed client and
 * pipelining, where operations are queued until the batch is full.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "client/corvane_client.h"
#include "tests/support/scripted_server.h"

namespace corvane {
namespace {

using testing::Replies;
using testing::ScriptedServer;
using Texts = std::vector<std::string>;

// Whatever a typed operation answers.
using Result = std::variant<bool, std::int32_t, std::string, Texts, FieldMap>;
using Operation = std::function<Result(CorvaneClient&)>;

// Together with kMax this gives the widest arguments an operation takes, to show that sign and all
// digits reach the request line.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// One operation: the exact bytes it sends, and what it answers for the reply it expects and for
// a reply of another form.
struct OperationCase {
  const char* name;
  Operation call;
  std::string request;
  std::string reply;
  Result result;
  std::string foreignReply;
  Result foreignResult;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. PrintToString
// escapes the CR LF, so the request stays on one line of output.
void PrintTo(const OperationCase& c, std::ostream* os) {
  *os << c.name << " " << ::testing::PrintToString(c.request);
}

// GoogleTest needs names that are unique within one instantiation and made of letters, digits and
// underscores.
std::string CaseName(const ::testing::TestParamInfo<OperationCase>& info) {
  return info.param.name;
}

class TypedOperationTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(TypedOperationTest, SendsOneRequestAndReadsItsReply) {
  const OperationCase& c = GetParam();
  // The two replies answer two calls of the same operation on the same client. The second call
  // comes out right only if the first one took its own reply and left nothing behind.
  ScriptedServer server(Replies({c.reply, c.foreignReply}));
  CorvaneClient client(server.Host(), server.Port());

  // Two variants are equal only if they hold the same alternative, so this checks the type of the
  // answer as well as its value: a false is not equal to a 0.
  EXPECT_EQ(c.call(client), c.result);
  EXPECT_EQ(server.WaitForReceived(c.request.size()), c.request);

  EXPECT_EQ(c.call(client), c.foreignResult);
  // Compares the text received from the start, not just the second request, so stray bytes between
  // the two would show.
  EXPECT_EQ(server.WaitForReceived(2 * c.request.size()), c.request + c.request);
}

// Every foreign result above is the operation's fallback, which the empty reply gives too.
TEST_P(TypedOperationTest, ServerThatClosesGivesTheFallback) {
  const OperationCase& c = GetParam();
  // The close comes after one request line has arrived, so the client fails while reading the
  // reply and not while sending. No exception may escape; the caller just gets the fallback.
  ScriptedServer server({testing::AwaitLines(1), testing::Close()});
  CorvaneClient client(server.Host(), server.Port());

  EXPECT_EQ(c.call(client), c.foreignResult);
  EXPECT_EQ(server.WaitForReceived(c.request.size()), c.request);
}

// Text is read from + replies only, so the $11 form of the same text gives an empty string. Keys
// takes one + reply and splits it at LF: the CR in front of an inner LF stays with its key, the
// final line end goes, and a reply of nothing but white space gives no keys. Text results are
// spelled std::string because, under the first C++17 rules for variant, a bare literal would
// become a bool.
INSTANTIATE_TEST_SUITE_P(
    Strings, TypedOperationTest,
    ::testing::Values(
        OperationCase{
            "StringSet",
            [](CorvaneClient& c) -> Result { return c.StringSet("greeting", "hello world"); },
            "SET greeting \"hello world\"\r\n", "+OK\r\n", true, ":1\r\n", false},
        OperationCase{"StringGet",
                      [](CorvaneClient& c) -> Result { return c.StringGet("greeting"); },
                      "GET greeting\r\n", "+hello world\r\n", std::string("hello world"),
                      "$11\r\nhello world\r\n", std::string()},
        OperationCase{"Delete", [](CorvaneClient& c) -> Result { return c.Delete("greeting"); },
                      "DEL greeting\r\n", ":3\r\n", 3, "+OK\r\n", 0},
        OperationCase{"KeysSplitAtLineFeeds",
                      [](CorvaneClient& c) -> Result { return c.Keys("user:*"); },
                      "KEYS user:*\r\n", "+user:1\nuser:2\nuser:3\r\n",
                      Texts{"user:1", "user:2", "user:3"}, "*2\r\n+user:1\r\n+user:2\r\n", Texts{}},
        OperationCase{"KeysKeepTheCarriageReturnOfCrLf",
                      [](CorvaneClient& c) -> Result { return c.Keys("*"); }, "KEYS *\r\n",
                      "+user:1\r\nuser:2\r\n", Texts{"user:1\r", "user:2"}, "-ERR no\r\n", Texts{}},
        OperationCase{"KeysOfNothing", [](CorvaneClient& c) -> Result { return c.Keys("none*"); },
                      "KEYS none*\r\n", "+ \t\r\n", Texts{}, ":0\r\n", Texts{}}),
    CaseName);

// HashGetAll needs a reply that starts with * and then pairs up its marked text lines. In
// HashGetAllPairsInOrder the :9 is passed over, leaving a 1, b 2, a 3 and odd: a keeps the first
// place but takes 3, and odd has no partner. In HashGetAllOfDollarLines the text after each $ is
// taken, so the two lengths pair up as 2 and 2, while ab and cd carry no marker and are passed
// over.
INSTANTIATE_TEST_SUITE_P(
    Hashes, TypedOperationTest,
    ::testing::Values(
        OperationCase{"HashSet",
                      [](CorvaneClient& c) -> Result {
                        return c.HashSet("email:1", "subject", "Hello World");
                      },
                      "HSET email:1 subject \"Hello World\"\r\n", ":1\r\n", true, "+OK\r\n", false},
        OperationCase{"HashGet",
                      [](CorvaneClient& c) -> Result { return c.HashGet("email:1", "subject"); },
                      "HGET email:1 subject\r\n", "+Hello World\r\n", std::string("Hello World"),
                      ":1\r\n", std::string()},
        OperationCase{"HashDelete",
                      [](CorvaneClient& c) -> Result { return c.HashDelete("email:1", "subject"); },
                      "HDEL email:1 subject\r\n", ":1\r\n", true, ":0\r\n", false},
        OperationCase{
            "HashFieldExists",
            [](CorvaneClient& c) -> Result { return c.HashFieldExists("email:1", "subject"); },
            "HEXISTS email:1 subject\r\n", ":1\r\n", true, "-ERR no\r\n", false},
        OperationCase{"HashGetAll", [](CorvaneClient& c) -> Result { return c.HashGetAll("e"); },
                      "HGETALL e\r\n", "*4\r\n+subject\r\n+Hi there\r\n+from\r\n+ann\r\n",
                      FieldMap{{"subject", "Hi there"}, {"from", "ann"}}, "+OK\r\n", FieldMap{}},
        // A repeated field keeps its first place and its last value; an odd last element goes.
        OperationCase{"HashGetAllPairsInOrder",
                      [](CorvaneClient& c) -> Result { return c.HashGetAll("e"); }, "HGETALL e\r\n",
                      "*7\r\n+a\r\n+1\r\n:9\r\n+b\r\n+2\r\n+a\r\n+3\r\n+odd\r\n",
                      FieldMap{{"a", "3"}, {"b", "2"}}, ":2\r\n", FieldMap{}},
        OperationCase{"HashGetAllOfDollarLines",
                      [](CorvaneClient& c) -> Result { return c.HashGetAll("e"); }, "HGETALL e\r\n",
                      "*2\r\n$2\r\nab\r\n$2\r\ncd\r\n", FieldMap{{"2", "2"}}, "$2\r\nab\r\n",
                      FieldMap{}},
        OperationCase{"HashMultiSetInMapOrder",
                      [](CorvaneClient& c) -> Result {
                        // The second z replaces the value of the first but not its place, so z 3
                        // is sent before "a b" 2 and z goes out once.
                        return c.HashMultiSet("e", FieldMap{{"z", "1"}, {"a b", "2"}, {"z", "3"}});
                      },
                      "HMSET e z 3 \"a b\" 2\r\n", "+OK\r\n", true, ":1\r\n", false},
        OperationCase{"HashMultiSetOfEmptyMap",
                      [](CorvaneClient& c) -> Result { return c.HashMultiSet("e", FieldMap{}); },
                      "HMSET e\r\n", "+OK\r\n", true, "-ERR wrong number of arguments\r\n", false}),
    CaseName);

// ListPosition falls back to -1, since 0 is a real position; the other numbers fall back to 0.
// RANK is sent unless it is 1, so 0 and negative ranks do go out, and MAXLEN only when it is above
// 0, after RANK. A number must fill its whole line and fit 32 bits: :five, :7 8 and :2147483648
// all give the fallback. A push without values is still sent, and the server's reply decides the
// result.
INSTANTIATE_TEST_SUITE_P(
    Lists, TypedOperationTest,
    ::testing::Values(
        OperationCase{"ListLeftPushOfSeveral",
                      [](CorvaneClient& c) -> Result {
                        return c.ListLeftPush("tasks", Texts{"a", "b", "c"});
                      },
                      "LPUSH tasks a b c\r\n", ":3\r\n", 3, "+OK\r\n", 0},
        OperationCase{"ListRightPushOfOne",
                      [](CorvaneClient& c) -> Result {
                        return c.ListRightPush("tasks", Texts{"write report"});
                      },
                      "RPUSH tasks \"write report\"\r\n", ":1\r\n", 1, "-ERR no\r\n", 0},
        OperationCase{"ListRightPushOfNone",
                      [](CorvaneClient& c) -> Result { return c.ListRightPush("tasks", Texts{}); },
                      "RPUSH tasks\r\n", ":5\r\n", 5, "-ERR wrong number of arguments\r\n", 0},
        OperationCase{"ListLeftPop", [](CorvaneClient& c) -> Result { return c.ListLeftPop("t"); },
                      "LPOP t\r\n", "+a b\r\n", std::string("a b"), ":1\r\n", std::string()},
        OperationCase{"ListRightPop",
                      [](CorvaneClient& c) -> Result { return c.ListRightPop("t"); }, "RPOP t\r\n",
                      "+c\r\n", std::string("c"), "$1\r\nc\r\n", std::string()},
        OperationCase{"ListLength", [](CorvaneClient& c) -> Result { return c.ListLength("t"); },
                      "LLEN t\r\n", ":5\r\n", 5, ":five\r\n", 0},
        OperationCase{
            "ListRange", [](CorvaneClient& c) -> Result { return c.ListRange("t", 0, -1); },
            "LRANGE t 0 -1\r\n", "*2\r\n+a\r\n+b c\r\n", Texts{"a", "b c"}, "+OK\r\n", Texts{}},
        OperationCase{"ListRangeAtTheLimits",
                      [](CorvaneClient& c) -> Result { return c.ListRange("t", kMin, kMax); },
                      "LRANGE t -2147483648 2147483647\r\n", "*0\r\n", Texts{}, ":0\r\n", Texts{}},
        OperationCase{"ListIndex", [](CorvaneClient& c) -> Result { return c.ListIndex("t", -2); },
                      "LINDEX t -2\r\n", "+b\r\n", std::string("b"), ":1\r\n", std::string()},
        OperationCase{"ListSet",
                      [](CorvaneClient& c) -> Result { return c.ListSet("t", 0, "new value"); },
                      "LSET t 0 \"new value\"\r\n", "+OK\r\n", true, "+QUEUED\r\n", false},
        OperationCase{"ListPositionWithDefaults",
                      [](CorvaneClient& c) -> Result { return c.ListPosition("q", "x"); },
                      "LPOS q x\r\n", ":3\r\n", 3, "$-1\r\n", -1},
        OperationCase{"ListPositionRankZero",
                      [](CorvaneClient& c) -> Result { return c.ListPosition("q", "x", 0, 0); },
                      "LPOS q x RANK 0\r\n", ":0\r\n", 0, "+OK\r\n", -1},
        OperationCase{"ListPositionNegativeRankNoMaxLength",
                      [](CorvaneClient& c) -> Result { return c.ListPosition("q", "x", -2, -5); },
                      "LPOS q x RANK -2\r\n", ":7\r\n", 7, ":7 8\r\n", -1},
        OperationCase{"ListPositionMaxLengthOnly",
                      [](CorvaneClient& c) -> Result { return c.ListPosition("q", "x", 1, 1); },
                      "LPOS q x MAXLEN 1\r\n", ":0\r\n", 0, "-ERR no\r\n", -1},
        OperationCase{"ListPositionRankBeforeMaxLength",
                      [](CorvaneClient& c) -> Result { return c.ListPosition("q", "x", 2, 10); },
                      "LPOS q x RANK 2 MAXLEN 10\r\n", ":4\r\n", 4, "+4\r\n", -1},
        OperationCase{
            "ListPositionAtTheLimits",
            [](CorvaneClient& c) -> Result { return c.ListPosition("q", "a b", kMin, kMax); },
            "LPOS q \"a b\" RANK -2147483648 MAXLEN 2147483647\r\n", ":-1\r\n", -1,
            ":2147483648\r\n", -1},
        OperationCase{"ListTrim", [](CorvaneClient& c) -> Result { return c.ListTrim("t", 1, -1); },
                      "LTRIM t 1 -1\r\n", "+OK\r\n", true, ":1\r\n", false},
        OperationCase{"ListRemove",
                      [](CorvaneClient& c) -> Result { return c.ListRemove("t", -2, "a b"); },
                      "LREM t -2 \"a b\"\r\n", ":2\r\n", 2, "-ERR no\r\n", 0}),
    CaseName);

TEST(KeysTest, ClientNoLongerConnectedGivesTheEmptyListAndSendsNothing) {
  // The single reply in the script answers the QUIT that Dispose sends.
  ScriptedServer server(Replies({"+OK\r\n"}));
  CorvaneClient client(server.Host(), server.Port());
  client.Dispose();
  // Waits for the QUIT first, so that the later check can tell whether anything came after it.
  ASSERT_EQ(server.WaitForReceived(6), "QUIT\r\n");

  // Keys is the exception here: it answers with an empty list where StringGet, on the same client,
  // throws.
  EXPECT_EQ(client.Keys("*"), Texts{});
  EXPECT_THROW(client.StringGet("k"), CorvaneError) << "the other operations let failures pass";
  // Looks at everything received up to the close, which proves that neither call above put a
  // request on the wire.
  EXPECT_EQ(server.WaitForPeerClose(), "QUIT\r\n");
}

// Pipelining on with a batch size of 3: two operations get their queued results and send
// nothing; the third sends the batch in one write and reads the replies of all three.
struct PipelineCase {
  const char* name;
  Operation first;
  // What an operation answers while its command only waits in the queue. Those that return text
  // give QUEUED and Keys gives a list holding that word; the others give their fallback, such as
  // false, 0, -1 or an empty map. A caller cannot take such an answer as the server's.
  Result firstQueued;
  Operation second;
  Result secondQueued;
  Operation third;
  std::string request;
  // The three replies in the order of the requests, as one text.
  std::string batchReply;
  Result thirdResult;
};

void PrintTo(const PipelineCase& c, std::ostream* os) {
  *os << c.name << " " << ::testing::PrintToString(c.request);
}

class PipelinedOperationTest : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(PipelinedOperationTest, QueuesTwoThenReadsTheBatchReply) {
  const PipelineCase& c = GetParam();
  // The server stays silent until three lines have arrived. If the client waited for a reply to
  // either of the first two operations, the test would stall there.
  ScriptedServer server({testing::AwaitLines(3), testing::Send(c.batchReply)});
  CorvaneClient client(server.Host(), server.Port());
  // Equal to the number of operations below, so the third one fills the batch and sends it.
  client.SetBatchSize(3);
  client.SetPipelineMode(true);

  EXPECT_EQ(c.first(client), c.firstQueued);
  EXPECT_EQ(client.QueuedCommandCount(), 1);
  EXPECT_EQ(c.second(client), c.secondQueued);
  EXPECT_EQ(client.QueuedCommandCount(), 2);
  // Both commands are still held by the client, so nothing may have reached the server yet.
  EXPECT_EQ(server.Received(), "");

  EXPECT_EQ(c.third(client), c.thirdResult);
  // Sending the batch empties the queue, so the next operation would start a new one.
  EXPECT_EQ(client.QueuedCommandCount(), 0);
  EXPECT_EQ(server.WaitForReceived(c.request.size()), c.request);
}

// The third operation reads the whole batch text as if it were its own reply. StringGet drops the
// first marker and the last line end and returns the rest, OK\r\n+a\r\n+1. Delete and ListLength
// find more than one number and give 0. HashFieldExists answers true because the text starts with
// :1, its own :0 having no say, while HashSet sees a leading + and answers false. ListRange
// gathers the + lines of all three replies: a, OK, x.
INSTANTIATE_TEST_SUITE_P(
    AllFamilies, PipelinedOperationTest,
    ::testing::Values(
        PipelineCase{"Strings", [](CorvaneClient& c) -> Result { return c.StringSet("a", "1"); },
                     false, [](CorvaneClient& c) -> Result { return c.Keys("*"); }, Texts{"QUEUED"},
                     [](CorvaneClient& c) -> Result { return c.StringGet("a"); },
                     "SET a 1\r\nKEYS *\r\nGET a\r\n", "+OK\r\n+a\r\n+1\r\n",
                     std::string("OK\r\n+a\r\n+1")},
        PipelineCase{
            "StringsIntegerOfABatch", [](CorvaneClient& c) -> Result { return c.Delete("a"); }, 0,
            [](CorvaneClient& c) -> Result { return c.StringGet("a"); }, std::string("QUEUED"),
            [](CorvaneClient& c) -> Result { return c.Delete("b"); }, "DEL a\r\nGET a\r\nDEL b\r\n",
            ":1\r\n+\r\n:1\r\n", 0},
        PipelineCase{
            "Hashes", [](CorvaneClient& c) -> Result { return c.HashSet("h", "f", "v"); }, false,
            [](CorvaneClient& c) -> Result { return c.HashGetAll("h"); }, FieldMap{},
            [](CorvaneClient& c) -> Result { return c.HashFieldExists("h", "g"); },
            "HSET h f v\r\nHGETALL h\r\nHEXISTS h g\r\n", ":1\r\n*2\r\n+f\r\n+v\r\n:0\r\n", true},
        PipelineCase{"HashesTextOfABatch",
                     [](CorvaneClient& c) -> Result {
                       return c.HashMultiSet("h", FieldMap{{"g", "w"}});
                     },
                     false, [](CorvaneClient& c) -> Result { return c.HashDelete("h", "f"); },
                     false, [](CorvaneClient& c) -> Result { return c.HashGet("h", "g"); },
                     "HMSET h g w\r\nHDEL h f\r\nHGET h g\r\n", "+OK\r\n:1\r\n+w\r\n",
                     std::string("OK\r\n:1\r\n+w")},
        PipelineCase{"HashesQueuedText",
                     [](CorvaneClient& c) -> Result { return c.HashGet("h", "f"); },
                     std::string("QUEUED"),
                     [](CorvaneClient& c) -> Result { return c.HashDelete("h", "f"); }, false,
                     [](CorvaneClient& c) -> Result { return c.HashSet("h", "f", "v"); },
                     "HGET h f\r\nHDEL h f\r\nHSET h f v\r\n", "+v\r\n:1\r\n:1\r\n", false},
        PipelineCase{"Lists", [](CorvaneClient& c) -> Result { return c.ListRange("l", 0, -1); },
                     Texts{}, [](CorvaneClient& c) -> Result { return c.ListSet("l", 0, "x"); },
                     false, [](CorvaneClient& c) -> Result { return c.ListRange("l", 0, -1); },
                     "LRANGE l 0 -1\r\nLSET l 0 x\r\nLRANGE l 0 -1\r\n",
                     "*1\r\n+a\r\n+OK\r\n*1\r\n+x\r\n", Texts{"a", "OK", "x"}},
        PipelineCase{"ListsIntegerOfABatch",
                     [](CorvaneClient& c) -> Result { return c.ListPosition("l", "x"); }, -1,
                     [](CorvaneClient& c) -> Result { return c.ListLeftPop("l"); },
                     std::string("QUEUED"),
                     [](CorvaneClient& c) -> Result { return c.ListLength("l"); },
                     "LPOS l x\r\nLPOP l\r\nLLEN l\r\n", ":4\r\n+x\r\n:3\r\n", 0}),
    [](const ::testing::TestParamInfo<PipelineCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvane
