/*
 * Checks how Program::SplitCommandLine cuts a typed line into words, with one named case for each
 * rule. Every case runs through the same test body, which compares the returned words with the
 * expected list.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/program.h"

namespace {

using corvane::shell::Program;
using Words = std::vector<std::string>;

struct SplitCase {
  const char* name;
  std::string line;
  Words words;
};

// GoogleTest finds this by its name and argument type and shows the case name when a test fails.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWords) {
  EXPECT_EQ(Program::SplitCommandLine(GetParam().line), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"QuotedValue",
                  R"(HSET email:1 subject "Hello World")",
                  {"HSET", "email:1", "subject", "Hello World"}},
        SplitCase{"RunsOfBlanks", "  GET   user:7  ", {"GET", "user:7"}},
        SplitCase{"EmptyQuotesVanish", R"(ECHO "")", {"ECHO"}},
        SplitCase{"UnclosedQuoteTakesTheRest",
                  R"(SET k "unclosed value)",
                  {"SET", "k", "unclosed value"}},
        SplitCase{"QuotesInsideAWordJoin", R"(SET k a"b c"d)", {"SET", "k", "ab cd"}},
        SplitCase{"BackslashEscapesNothing", R"(SET k "say \"hi\"")", {"SET", "k", R"(say \hi\)"}},
        SplitCase{"TabIsNoSeparator", "GET\tkey", {"GET\tkey"}},
        SplitCase{"EmptyQuotesBetweenWords", R"(x "" y)", {"x", "y"}},
        SplitCase{"EmptyLine", "", {}}, SplitCase{"BlanksOnly", "     ", {}},
        SplitCase{"EmptyQuotesOnly", R"("")", {}},
        SplitCase{"QuotedBlanksAreAWord", R"(SET k "   ")", {"SET", "k", "   "}},
        SplitCase{"UnclosedQuoteOfBlanks", "SET k \"  ", {"SET", "k", "  "}},
        SplitCase{"MultiByteCharactersPassThrough",
                  "SET caf\xC3\xA9 \"\xE2\x82\xAC 5\"",
                  {"SET", "caf\xC3\xA9", "\xE2\x82\xAC 5"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
