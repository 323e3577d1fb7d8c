#include "client/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/errors.h"

namespace corvane::request {
namespace {

struct EncodingCase {
  const char* name;
  std::string command;
  std::vector<std::string_view> arguments;
  std::string line;
};

class RequestLineTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(RequestLineTest, EncodesEveryArgumentSoTheServerGetsItBack) {
  const EncodingCase& c = GetParam();
  EXPECT_EQ(BuildRequestLine(c.command, c.arguments), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestLineTest,
    ::testing::Values(
        EncodingCase{"Plain", "set", {"greeting", "hello"}, "SET greeting hello"},
        EncodingCase{"Blank",
                     "HSET",
                     {"email:1", "subject", "Hello World"},
                     "HSET email:1 subject \"Hello World\""},
        EncodingCase{"Apostrophe", "set", {"note", "it's"}, "SET note \"it's\""},
        EncodingCase{
            "InnerQuotes", "SET", {"quote", "say \"hi\" now"}, "SET quote \"say \\\"hi\\\" now\""},
        EncodingCase{"AlreadyQuoted",
                     "SET",
                     {"quote", "\"already quoted\""},
                     "SET quote \"\\\"already quoted\\\"\""},
        EncodingCase{"HalfOpen", "SET", {"quote", "\"half open"}, "SET quote \"\\\"half open\""},
        EncodingCase{"LoneInnerQuote", "SET", {"k", "a\"b"}, "SET k \"a\\\"b\""},
        EncodingCase{"Backslash", "SET", {"path", "x\\y z"}, "SET path \"x\\\\y z\""},
        EncodingCase{"BackslashAlone", "SET", {"path", "x\\y"}, "SET path \"x\\\\y\""},
        EncodingCase{"LoneQuote", "SET", {"k", "\""}, "SET k \"\\\"\""},
        EncodingCase{"SingleBlank", "SET", {"k", " "}, "SET k \" \""},
        EncodingCase{"Empty", "SET", {"k", ""}, "SET k \"\""},
        EncodingCase{"TwoEmpty", "SET", {"", ""}, "SET \"\" \"\""},
        EncodingCase{"Tab", "rpush", {"tasks", "a\tb"}, "RPUSH tasks \"a\tb\""},
        EncodingCase{"OtherWhiteSpace", "SET", {"k", "a\vb\fc"}, "SET k \"a\vb\fc\""},
        EncodingCase{
            "Nul", "SET", {"k", std::string_view("a\0b", 3)}, std::string("SET k \"a\0b\"", 11)},
        EncodingCase{"NonAsciiArgumentUnchanged", "get", {"caf\xC3\xA9"}, "GET caf\xC3\xA9"},
        EncodingCase{"NonAsciiCommandUpperCased", "caf\xC3\xA9", {}, "CAF\xC3\x89"},
        EncodingCase{"CommandWithBlankNotQuoted", "ping x", {}, "PING X"},
        EncodingCase{"EmptyCommand", "", {}, ""},
        EncodingCase{"Glob", "keys", {"user:*"}, "KEYS user:*"},
        // Long arguments are looked at a word of eight bytes at a time; the special byte may
        // fall in any word or in the overlapping last one.
        EncodingCase{
            "LongPlain", "SET", {"k", "abcdefghijklmnopq!#$%&"}, "SET k abcdefghijklmnopq!#$%&"},
        EncodingCase{"SpecialInLastByte", "SET", {"k", "abcdefgh\\"}, "SET k \"abcdefgh\\\\\""},
        EncodingCase{"SpecialInTail", "SET", {"k", "abcdefghij k"}, "SET k \"abcdefghij k\""},
        EncodingCase{"SpecialInSecondWord",
                     "SET",
                     {"k", "abcdefghij'klmnopqrs"},
                     "SET k \"abcdefghij'klmnopqrs\""},
        EncodingCase{"HighBytesAreNotSpecial",
                     "SET",
                     {"k", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF"},
                     "SET k \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xFF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestLineTest, RefusesLineBreaksAnywhere) {
  const std::vector<std::pair<std::string, std::vector<std::string_view>>> refused = {
      {"GET\r", {}},
      {"GET", {"a\nb"}},
      {"SET", {"k", "v\r\n"}},
      {"SET", {"k", "ok", "\r"}},
      {"SET", {"k", "abcdefghijklmnop\n"}},
      {"LONGER COMMAND\n", {}}};
  for (const auto& [command, arguments] : refused) {
    EXPECT_THROW(BuildRequestLine(command, arguments), CorvaneError) << command;
  }
}

TEST(ImmediateCommandTest, OnlyAuthPingQuitOfExactlyFourLetters) {
  for (const char* yes : {"AUTH", "auth", "Ping", "qUiT", "PING"}) {
    EXPECT_TRUE(IsImmediateCommand(yes)) << yes;
  }
  for (const char* no : {"PINGS", "PIN", "PING ", " PING", "ECHO", "", "P1NG"}) {
    EXPECT_FALSE(IsImmediateCommand(no)) << no;
  }
}

TEST(SplitAtBlanksTest, DropsEmptyPiecesAndKeepsEverythingElse) {
  EXPECT_EQ(SplitAtBlanks("  name   Ann "), (std::vector<std::string>{"name", "Ann"}));
  EXPECT_EQ(SplitAtBlanks("a\tb \"c d\""), (std::vector<std::string>{"a\tb", "\"c", "d\""}));
  EXPECT_TRUE(SplitAtBlanks("").empty());
  EXPECT_TRUE(SplitAtBlanks("   ").empty());
}

}  // namespace
}  // namespace corvane::request
