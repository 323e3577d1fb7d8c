/*
 * Checks that a ReplyScanner reports completion at the moment the owed number of replies is whole.
 * Table rows are fed byte by byte, in one piece and in random steps. Feed is given the text from
 * its start again on each call, grown by the new bytes, and not just the new piece. Two further
 * tests cover very deep nesting and bytes beyond the last owed reply.
 */
#include "client/reply_scanner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace corvane {
namespace {

struct ScanCase {
  const char* name;
  std::uint64_t replies;
  std::string bytes;
  std::size_t completeAt;  // length of the prefix that first holds every reply; npos: never
};

// Googletest picks this overload when it prints a parameter, so a failure shows the row's name.
void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr std::size_t kNever = std::string::npos;

// Feeds bytes growing one at a time; reports the first length at which the replies are whole.
std::size_t CompleteAtByteByByte(std::uint64_t replies, const std::string& bytes) {
  ReplyScanner scanner(replies);
  // Starting at the empty prefix also proves that no bytes are not taken for a whole reply.
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    if (scanner.Feed(std::string_view(bytes).substr(0, n))) return n;
  }
  return kNever;
}

class ReplyScannerTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ReplyScannerTest, FindsTheEndOfTheOwedRepliesInEveryChunking) {
  const ScanCase& c = GetParam();
  EXPECT_EQ(CompleteAtByteByByte(c.replies, c.bytes), c.completeAt);

  ReplyScanner whole(c.replies);
  EXPECT_EQ(whole.Feed(c.bytes), c.completeAt != kNever);

  std::mt19937 random(42);
  for (int round = 0; round < 20; ++round) {
    ReplyScanner scanner(c.replies);
    std::size_t n = 0;
    bool done = false;
    while (!done && n < c.bytes.size()) {
      n = std::min(c.bytes.size(), n + 1 + random() % 7);
      done = scanner.Feed(std::string_view(c.bytes).substr(0, n));
    }
    EXPECT_EQ(done, c.completeAt != kNever);
    // A step may jump past the end, so n can exceed completeAt; a smaller n would mean completion
    // was reported too early.
    if (done) {
      EXPECT_GE(n, c.completeAt);
    }
  }
}

// In Array, the headers and +a take 4 bytes each and the bulk body 3, hence 15. BulkNotANumber
// ends with its header line, at 4.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReplyScannerTest,
    ::testing::Values(ScanCase{"Simple", 1, "+OK\r\n", 5}, ScanCase{"Error", 1, "-ERR no\r\n", 9},
                      ScanCase{"Integer", 1, ":42\r\n", 5}, ScanCase{"NoLineEnd", 1, "+OK", kNever},
                      ScanCase{"LoneLfDoesNotEnd", 1, "+a\nb\r\n", 6},
                      ScanCase{"CrThenLfLater", 1, "+a\r", kNever},
                      ScanCase{"Bulk", 1, "$3\r\nfoo\r\n", 9},
                      ScanCase{"BulkHoldingCrLf", 1, "$4\r\na\r\nb\r\n", 10},
                      ScanCase{"BulkCut", 1, "$10\r\nabc", kNever},
                      ScanCase{"NilBulk", 1, "$-1\r\n", 5},
                      ScanCase{"BulkNotANumber", 1, "$x\r\n", 4},
                      ScanCase{"Array", 1, "*2\r\n+a\r\n$1\r\nb\r\n", 15},
                      ScanCase{"EmptyArray", 1, "*0\r\n", 4}, ScanCase{"NilArray", 1, "*-1\r\n", 5},
                      ScanCase{"NestedArray", 1, "*2\r\n*1\r\n:1\r\n+x\r\n", 16},
                      ScanCase{"ArrayCut", 1, "*3\r\n+a\r\n+b\r\n", kNever},
                      ScanCase{"Batch", 3, "+OK\r\n:1\r\n$1\r\nz\r\n", 16},
                      ScanCase{"BatchShort", 3, "+OK\r\n:1\r\n", kNever},
                      ScanCase{"EmptyLineIsAReply", 1, "\r\n", 2},
                      ScanCase{"HugeCount", 1, "*2147483647\r\n+a\r\n", kNever},
                      ScanCase{"HugeBulk", 1, "$2147483648\r\nabc", kNever}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyScannerTest, DeepNestingNeedsNoRecursion) {
  std::string bytes;
  for (int i = 0; i < 1'000'000; ++i) bytes += "*1\r\n";
  bytes += ":1\r\n";
  ReplyScanner scanner(1);
  // Only the last LF is missing here, so all the arrays are still open.
  EXPECT_FALSE(scanner.Feed(std::string_view(bytes).substr(0, bytes.size() - 1)));
  EXPECT_TRUE(scanner.Feed(bytes));
}

// The unfinished third line must not turn the answer back to false.
TEST(ReplyScannerTest, ExtraBytesAfterTheRepliesDoNotMatter) {
  ReplyScanner scanner(1);
  EXPECT_TRUE(scanner.Feed("+OK\r\n+PONG\r\n+partial"));
}

}  // namespace
}  // namespace corvane
