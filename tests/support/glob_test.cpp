#include "tests/support/test_server/glob.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace corvane::testserver {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

void PrintTo(const GlobCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.pattern) << " on " << ::testing::PrintToString(c.text);
}

class GlobMatchTest : public ::testing::TestWithParam<GlobCase> {};

// The message repeats pattern and text, because comparing two booleans would not show which row
// failed.
TEST_P(GlobMatchTest, Matches) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(GlobMatch(c.pattern, c.text), c.matches)
      << "pattern '" << c.pattern << "' text '" << c.text << "'";
}

// The less obvious rows concern brackets. A reversed range works like the forward one, so [9-0]
// accepts 5, and a dash before the closing bracket stands for itself. A lone [ at the end is
// literal, yet the unclosed "k[ab" does not match "ka". A backslash makes the next character
// literal.
INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatchTest,
    ::testing::Values(
        GlobCase{"*", "", true}, GlobCase{"*", "anything", true},
        GlobCase{"user:*", "user:1", true}, GlobCase{"user:*", "user:", true},
        GlobCase{"user:*", "users:1", false}, GlobCase{"*:1", "user:1", true},
        GlobCase{"a*b*c", "aXbYbZc", true}, GlobCase{"a*b*c", "aXbYbZ", false},
        GlobCase{"h?llo", "hello", true}, GlobCase{"h?llo", "hllo", false},
        GlobCase{"h[ae]llo", "hallo", true}, GlobCase{"h[ae]llo", "hillo", false},
        GlobCase{"h[^e]llo", "hallo", true}, GlobCase{"h[^e]llo", "hello", false},
        GlobCase{"k[0-9]", "k7", true}, GlobCase{"k[0-9]", "kx", false},
        GlobCase{"k[9-0]", "k5", true}, GlobCase{"k[a-]", "k-", true},
        GlobCase{"k[\\]]", "k]", true}, GlobCase{"k\\*", "k*", true}, GlobCase{"k\\*", "kx", false},
        GlobCase{"k\\?", "k?", true}, GlobCase{"k[", "k[", true}, GlobCase{"k[ab", "ka", false},
        GlobCase{"exact", "exact", true}, GlobCase{"exact", "exactly", false},
        GlobCase{"", "", true}, GlobCase{"", "x", false}, GlobCase{"**a", "xxa", true},
        // Many stars against a long miss: must end quickly, not backtrack
        // exponentially.
        GlobCase{"*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}));

}  // namespace
}  // namespace corvane::testserver
