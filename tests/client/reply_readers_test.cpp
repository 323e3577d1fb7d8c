/*
 * Runs each reply reader directly on literal reply text, with no server or socket, and compares
 * the result with a table row. A row pairs a reply with its expected result, and each reader has
 * its own fixture class, which binds its table to its test. Besides well-formed replies the tables
 * hold replies of another type, replies cut short and several replies run together, and for these
 * the readers are expected to return a plain value such as false, empty text, an empty list or the
 * caller's default. Rows share no state, so they can run in any order.
 */
#include "client/reply_readers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "client/corvane_client.h"

namespace corvane::replies {
namespace {

using namespace std::string_view_literals;
using Keys = std::vector<std::string>;

// A reply text and what a reader makes of it.
template <typename Expected>
struct ReaderCase {
  // Only a view, so the text must outlive the test: string literals do, a temporary std::string
  // would not. A reply with an embedded NUL needs the sv suffix, since conversion from a plain
  // literal stops at the first NUL.
  std::string_view reply;
  Expected expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase. Printing the reply as a quoted string shows CR, LF and NUL as escapes in the failure
// message.
template <typename Expected>
void PrintTo(const ReaderCase<Expected>& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.reply)) << " -> "
      << ::testing::PrintToString(c.expected);
}

// ---- the "+OK" test

class OkReplyTest : public ::testing::TestWithParam<ReaderCase<bool>> {};

// A prefix test without trimming or case folding: "+OKAY" passes, while "+ok" and " +OK" do not. A
// reply shorter than the prefix, such as "+O" or an empty one, must give false.
TEST_P(OkReplyTest, LooksAtTheFirstThreeCharactersOnly) {
  EXPECT_EQ(IsOkReply(GetParam().reply), GetParam().expected);
}

// When replies are run together only the first decides: an OK behind ":1" does not count.
INSTANTIATE_TEST_SUITE_P(
    Replies, OkReplyTest,
    ::testing::Values(ReaderCase<bool>{"+OK\r\n", true}, ReaderCase<bool>{"+OK", true},
                      ReaderCase<bool>{"+OKAY\r\n", true},
                      ReaderCase<bool>{"+OK\r\n:1\r\n+OK\r\n", true}, ReaderCase<bool>{"+O", false},
                      ReaderCase<bool>{"+QUEUED\r\n", false}, ReaderCase<bool>{"", false},
                      ReaderCase<bool>{":1\r\n", false}, ReaderCase<bool>{"+ok\r\n", false},
                      ReaderCase<bool>{" +OK\r\n", false}, ReaderCase<bool>{"-ERR no\r\n", false},
                      ReaderCase<bool>{":1\r\n+OK\r\n", false}));

// ---- the ":1" test

class OneReplyTest : public ::testing::TestWithParam<ReaderCase<bool>> {};

// True means that the number begins with the digit 1, not that it equals 1: ":10", ":1000" and
// ":12" pass as well.
TEST_P(OneReplyTest, LooksAtTheFirstTwoCharactersOnly) {
  EXPECT_EQ(IsOneReply(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OneReplyTest,
    ::testing::Values(ReaderCase<bool>{":1\r\n", true}, ReaderCase<bool>{":10\r\n", true},
                      ReaderCase<bool>{":1000\r\n", true}, ReaderCase<bool>{":1", true},
                      ReaderCase<bool>{":1x", true}, ReaderCase<bool>{":12\r\n:0\r\n", true},
                      ReaderCase<bool>{":0\r\n", false}, ReaderCase<bool>{":2\r\n", false},
                      ReaderCase<bool>{":-1\r\n", false}, ReaderCase<bool>{": 1\r\n", false},
                      ReaderCase<bool>{":", false}, ReaderCase<bool>{"", false},
                      ReaderCase<bool>{"+1\r\n", false}, ReaderCase<bool>{":0\r\n:1\r\n", false}));

// ---- ReadSimpleStringReply

class SimpleStringReplyTest : public ::testing::TestWithParam<ReaderCase<std::string_view>> {};

// CR and LF are stripped from the end in any number and order, so "+value\n\r\r" gives "value",
// but inner line ends, spaces and tabs stay. A reply that does not start with a plus gives empty
// text, the same result as for "+\r\n".
TEST_P(SimpleStringReplyTest, TakesTheTextAfterThePlusWithoutTheLineEnd) {
  EXPECT_EQ(ReadSimpleStringReply(GetParam().reply), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SimpleStringReplyTest,
    ::testing::Values(
        ReaderCase<std::string_view>{"+hello\r\n", "hello"},
        ReaderCase<std::string_view>{"+\r\n", ""}, ReaderCase<std::string_view>{"+", ""},
        ReaderCase<std::string_view>{"+QUEUED\r\n", "QUEUED"},
        ReaderCase<std::string_view>{"+value \r\n", "value "},
        ReaderCase<std::string_view>{"+\tvalue\t\r\n", "\tvalue\t"},
        ReaderCase<std::string_view>{"+ lead\r\n", " lead"},
        ReaderCase<std::string_view>{"+value\n\r\r", "value"},
        ReaderCase<std::string_view>{"+a\r\nb\r\n", "a\r\nb"},
        ReaderCase<std::string_view>{"+caf\u00e9 \u65e5\u672c\r\n", "caf\u00e9 \u65e5\u672c"},
        // cut short by the read: no line end needed
        ReaderCase<std::string_view>{"+val", "val"},
        // a batch read together: the later replies join the value
        ReaderCase<std::string_view>{"+OK\r\n+v\r\n:1\r\n", "OK\r\n+v\r\n:1"},
        ReaderCase<std::string_view>{":5\r\n", ""},
        ReaderCase<std::string_view>{"$5\r\nhello\r\n", ""},
        ReaderCase<std::string_view>{"-ERR no\r\n", ""},
        ReaderCase<std::string_view>{" +x\r\n", ""}, ReaderCase<std::string_view>{"", ""}));

// ---- ReadIntegerReply: nullopt marks a reply that is not read, which gives the default

class IntegerReplyTest : public ::testing::TestWithParam<ReaderCase<std::optional<std::int32_t>>> {
};

// Several defaults are needed to tell a parsed number from a fallback: with 0 alone, ":0" would
// pass even if it were never parsed. Over the loop ":0" must give 0 three times, while ":4 2" must
// give 0, -1 and 77.
TEST_P(IntegerReplyTest, ParsesTheWholeRestOrGivesTheDefault) {
  for (const std::int32_t fallback : {0, -1, 77}) {
    SCOPED_TRACE(fallback);
    EXPECT_EQ(ReadIntegerReply(GetParam().reply, fallback), GetParam().expected.value_or(fallback));
  }
}

using IntegerCase = ReaderCase<std::optional<std::int32_t>>;
constexpr std::optional<std::int32_t> kNotRead = std::nullopt;

// White space around the number, one sign and leading zeros are accepted, but only ASCII digits
// count and the value must fit 32 bits. 4294967338 is 2^32 + 42, so a parser that wrapped around
// would return 42 here. Trailing NULs are tolerated, also between a space and the line end, but a
// space after a NUL makes the reply unreadable.
INSTANTIATE_TEST_SUITE_P(
    Replies, IntegerReplyTest,
    ::testing::Values(
        IntegerCase{":42\r\n", 42}, IntegerCase{":-7", -7}, IntegerCase{":+7", 7},
        IntegerCase{":0\r\n", 0}, IntegerCase{":-0\r\n", 0}, IntegerCase{": 42 \r\n", 42},
        IntegerCase{":\t\v\f42\r", 42}, IntegerCase{":42\r\n ", 42}, IntegerCase{":007", 7},
        IntegerCase{":0000000000002147483647", 2147483647},
        IntegerCase{":2147483647", std::numeric_limits<std::int32_t>::max()},
        IntegerCase{":-2147483648", std::numeric_limits<std::int32_t>::min()},
        IntegerCase{":2147483648", kNotRead}, IntegerCase{":-2147483649", kNotRead},
        IntegerCase{":4294967338", kNotRead}, IntegerCase{":99999999999999999999999", kNotRead},
        IntegerCase{":42\0\0"sv, 42}, IntegerCase{":42 \0\r\n"sv, 42},
        IntegerCase{":42\0 "sv, kNotRead}, IntegerCase{":\0"sv, kNotRead},
        IntegerCase{":\r\n", kNotRead}, IntegerCase{":", kNotRead}, IntegerCase{": ", kNotRead},
        IntegerCase{":4 2", kNotRead}, IntegerCase{":- 4", kNotRead}, IntegerCase{":+-4", kNotRead},
        IntegerCase{":--4", kNotRead}, IntegerCase{":-", kNotRead}, IntegerCase{":4.0", kNotRead},
        IntegerCase{":1e3", kNotRead}, IntegerCase{":0x10", kNotRead},
        IntegerCase{":1,000", kNotRead}, IntegerCase{":\u0664\u0662", kNotRead},
        IntegerCase{":\u00a042", kNotRead}, IntegerCase{":42abc", kNotRead},
        // a batch read together
        IntegerCase{":42\r\n:43\r\n", kNotRead},
        // cut short by the read
        IntegerCase{":42", 42}, IntegerCase{"+5\r\n", kNotRead},
        IntegerCase{"$2\r\n42\r\n", kNotRead}, IntegerCase{" :5", kNotRead},
        IntegerCase{"", kNotRead}));

// ---- ParseArrayResponse

class ArrayReplyTest : public ::testing::TestWithParam<ReaderCase<Keys>> {};

// The reply must start with a star, otherwise the list is empty. Its first line is then skipped
// whatever it holds, and each later line starting with a plus or a dollar sign gives one element,
// without that sign.
TEST_P(ArrayReplyTest, CollectsThePlusAndDollarLinesAfterTheFirst) {
  const std::vector<std::string> elements = CorvaneClient::ParseArrayResponse(GetParam().reply);
  EXPECT_EQ(elements, GetParam().expected);
  // A vector grown by doubling would hold room for 4 after 3 elements and fail here. The standard
  // lets reserve give more than was asked, so this relies on the library allocating exactly.
  EXPECT_EQ(elements.capacity(), elements.size()) << "allocated beyond the result";
}

// Only the CR LF pair separates lines. "*2\n+a\n+b\n" is therefore one single line, the skipped
// first one, and a CR at a cut end stays in its element. An empty line adds nothing, whereas a
// bare "+" adds an empty element.
INSTANTIATE_TEST_SUITE_P(
    Replies, ArrayReplyTest,
    ::testing::Values(ReaderCase<Keys>{"*2\r\n+first\r\n+second\r\n", {"first", "second"}},
                      ReaderCase<Keys>{"*0\r\n", {}}, ReaderCase<Keys>{"*1\r\n+\r\n", {""}},
                      ReaderCase<Keys>{"*1\r\n$\r\n", {""}},
                      ReaderCase<Keys>{"*2\r\n+a\r\n\r\n+b\r\n", {"a", "b"}},
                      ReaderCase<Keys>{"*3\r\n+a\r\n:5\r\n+b\r\n", {"a", "b"}},
                      ReaderCase<Keys>{"*2\r\n$3\r\nabc\r\n$1\r\nx\r\n", {"3", "1"}},
                      // the count on line 0 is never read
                      ReaderCase<Keys>{"*5\r\n+a\r\n", {"a"}},
                      ReaderCase<Keys>{"*0\r\n+a\r\n+b\r\n", {"a", "b"}},
                      ReaderCase<Keys>{"*+a\r\n+b\r\n", {"b"}},
                      // nested headers and error lines are skipped
                      ReaderCase<Keys>{"*2\r\n*1\r\n+a\r\n-ERR x\r\n+b\r\n", {"a", "b"}},
                      // a lone CR or LF does not separate
                      ReaderCase<Keys>{"*1\r\n+a\rb\nc\r\n", {"a\rb\nc"}},
                      ReaderCase<Keys>{"*2\n+a\n+b\n", {}},
                      ReaderCase<Keys>{"*1\r\n+caf\u00e9 \u00fcber\r\n", {"caf\u00e9 \u00fcber"}},
                      // cut short by the read
                      ReaderCase<Keys>{"*2\r\n+abc\r\n+de", {"abc", "de"}},
                      ReaderCase<Keys>{"*2\r\n+a\r", {"a\r"}}, ReaderCase<Keys>{"*", {}},
                      // a batch read together: the later replies' lines count too
                      ReaderCase<Keys>{"*1\r\n+a\r\n+OK\r\n:3\r\n*1\r\n+b\r\n", {"a", "OK", "b"}},
                      ReaderCase<Keys>{"+OK\r\n*1\r\n+a\r\n", {}}, ReaderCase<Keys>{"+OK", {}},
                      ReaderCase<Keys>{":1\r\n", {}}, ReaderCase<Keys>{"+QUEUED\r\n", {}},
                      ReaderCase<Keys>{"", {}}));

// ---- ReadKeyList, the reading of a KEYS reply

class KeyListReplyTest : public ::testing::TestWithParam<ReaderCase<Keys>> {};

// Trimming comes before splitting, so only the outer ends of the list lose white space: in "+k1\n
// k2 \nk3" the middle key keeps its spaces. It also means that a final line feed adds no empty
// key, while a doubled one inside does.
TEST_P(KeyListReplyTest, TrimsBothEndsAndSplitsAtEveryLineFeed) {
  // Text that is empty once trimmed gives no keys, not one empty key.
  const std::vector<std::string> keys = ReadKeyList(GetParam().reply);
  EXPECT_EQ(keys, GetParam().expected);
  EXPECT_EQ(keys.capacity(), keys.size()) << "allocated beyond the result";
}

// Splitting is at LF alone, so a CR before an inner LF stays in the key. Trimming has to look at
// whole characters: in UTF-8, U+2028, which is trimmed, and U+200B, which is kept, share their
// first two bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, KeyListReplyTest,
    ::testing::Values(
        ReaderCase<Keys>{"+k1\nk2\nk3\r\n", {"k1", "k2", "k3"}},
        ReaderCase<Keys>{"+k1\r\nk2\r\n", {"k1\r", "k2"}}, ReaderCase<Keys>{"+k1\r\n", {"k1"}},
        ReaderCase<Keys>{"+\r\n", {}}, ReaderCase<Keys>{"+   \r\n", {}},
        ReaderCase<Keys>{"+\n\n", {}}, ReaderCase<Keys>{"+", {}},
        ReaderCase<Keys>{"+ k1\nk2 \r\n", {"k1", "k2"}},
        ReaderCase<Keys>{"+k1\n\nk2", {"k1", "", "k2"}},
        ReaderCase<Keys>{"+k1\n k2 \nk3", {"k1", " k2 ", "k3"}},
        ReaderCase<Keys>{"+k1\nk2\n", {"k1", "k2"}},
        // Unicode white space goes at both ends; a zero-width space is not white space
        ReaderCase<Keys>{"+\u3000\u0085k1\u00a0\u2028\r\n", {"k1"}},
        ReaderCase<Keys>{"+\u200bk1\u200b", {"\u200bk1\u200b"}},
        ReaderCase<Keys>{"+k1\n\u00a0k2\u00a0\nk3", {"k1", "\u00a0k2\u00a0", "k3"}},
        ReaderCase<Keys>{"+caf\u00e9\n\u00fcber\r\n", {"caf\u00e9", "\u00fcber"}},
        ReaderCase<Keys>{"+QUEUED\r\n", {"QUEUED"}}, ReaderCase<Keys>{"*2\r\n+k1\r\n+k2\r\n", {}},
        ReaderCase<Keys>{"-ERR no\r\n", {}}, ReaderCase<Keys>{":1\r\n", {}},
        ReaderCase<Keys>{"", {}}));

}  // namespace
}  // namespace corvane::replies
