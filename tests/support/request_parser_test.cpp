#include "tests/support/test_server/request_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::testserver {
namespace {

using Words = std::vector<std::string>;

struct ParseCase {
  // Becomes the last part of the test's name through the lambda that ends the table, so it must be
  // unique and hold only letters, digits or underscores.
  const char* name;
  // In rows with raw literals the parser sees the bytes as printed: the \n of OtherBackslashKept
  // is a backslash and an n, and both survive.
  std::string line;
  std::optional<Words> words;  // nullopt: unbalanced quotes
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseRequestLineTest : public ::testing::TestWithParam<ParseCase> {};

// Words{} and nullopt compare unequal, so a blank line (no words) cannot pass for an unclosed
// quote, nor the reverse.
TEST_P(ParseRequestLineTest, SplitsAndUnquotes) {
  EXPECT_EQ(ParseRequestLine(GetParam().line), GetParam().words) << "line: " << GetParam().line;
}

// Lines as the client encodes them, and what the server must get back.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseRequestLineTest,
    ::testing::Values(
        ParseCase{"Plain", "SET greeting hello", Words{"SET", "greeting", "hello"}},
        ParseCase{"Blank", "SET k \"Hello World\"", Words{"SET", "k", "Hello World"}},
        ParseCase{"BackslashDoubled", R"(SET path "x\\y z")", Words{"SET", "path", R"(x\y z)"}},
        ParseCase{"EscapedQuote", R"(SET k "a\"b")", Words{"SET", "k", R"(a"b)"}},
        ParseCase{"LoneQuote", R"(SET k "\"")", Words{"SET", "k", "\""}},
        ParseCase{"AlreadyQuoted", R"(SET q "\"already quoted\"")",
                  Words{"SET", "q", "\"already quoted\""}},
        ParseCase{"Empty", R"(SET k "")", Words{"SET", "k", ""}},
        ParseCase{"TwoEmpty", R"(RPUSH l "" "")", Words{"RPUSH", "l", "", ""}},
        ParseCase{"Apostrophe", "SET note \"it's\"", Words{"SET", "note", "it's"}},
        ParseCase{"ApostropheQuoted", R"(SET k 'say "hi"' 'it\'s' 'a\\b')",
                  Words{"SET", "k", "say \"hi\"", "it's", R"(a\b)"}},
        ParseCase{"OtherBackslashKept", R"(SET k "a\nb" 'c\"d')",
                  Words{"SET", "k", R"(a\nb)", R"(c\"d)"}},
        ParseCase{"UnquotedTakenAsIs", R"(SET k a"b c\d)", Words{"SET", "k", "a\"b", R"(c\d)"}},
        ParseCase{"TabsSeparate", "SET\tk \t v", Words{"SET", "k", "v"}},
        ParseCase{"VerticalTabAndFormFeedSeparate", "SET\vk\f\v v\f", Words{"SET", "k", "v"}},
        ParseCase{"QuotedVerticalTabAndFormFeed", "SET k \"a\vb\fc\"",
                  Words{"SET", "k", "a\vb\fc"}},
        ParseCase{"QuotedTab", "SET k \"a\tb\"", Words{"SET", "k", "a\tb"}},
        ParseCase{"QuoteEndsWord", R"(SET "a"b)", Words{"SET", "a", "b"}},
        ParseCase{"Mixed", R"(HSET h f1 "v 1" 'v 2' plain)",
                  Words{"HSET", "h", "f1", "v 1", "v 2", "plain"}},
        ParseCase{"NonAscii", "SET k \"caf\xC3\xA9 \xF0\x9F\x98\x80\"",
                  Words{"SET", "k", "caf\xC3\xA9 \xF0\x9F\x98\x80"}},
        ParseCase{"SurroundingBlanks", "  PING  ", Words{"PING"}},
        ParseCase{"EmptyLine", "", Words{}}, ParseCase{"OnlyBlanks", " \t ", Words{}},
        ParseCase{"OnlySeparators", "\v\f \t", Words{}},
        ParseCase{"Unclosed", R"(SET k "abc)", std::nullopt},
        ParseCase{"UnclosedApostrophe", "SET k 'abc", std::nullopt},
        ParseCase{"ClosingQuoteEscaped", R"(SET k "abc\")", std::nullopt},
        ParseCase{"TrailingBackslash", R"(SET k "abc\)", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::testserver
