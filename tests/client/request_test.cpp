/*
 * Pins down the text of request lines: which arguments get quotes, what is escaped inside them,
 * how the command is upper-cased and which texts are refused. Many tests go through QueuedLine,
 * which appends to a queue that already holds a line and returns only the new part, so damage to
 * the waiting text shows too. Table rows cover the single rules, then loops put special bytes at
 * each place of texts of many lengths. The later tests call AppendRequestLine directly for
 * refusals and line ends, and check the helpers for immediate commands and splitting.
 */
#include "client/request.h"

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/errors.h"

namespace corvane::request {
namespace {

// The request line as the queue takes it: appended after a waiting line, which stays as it was,
// and followed by CR LF.
std::string QueuedLine(std::string_view command, std::span<const std::string_view> arguments) {
  const std::string waiting = "SET waiting line\r\n";
  std::string queue = waiting;
  AppendRequestLine(queue, command, arguments, LineEnd::kWith);
  EXPECT_TRUE(queue.starts_with(waiting) && queue.ends_with("\r\n")) << queue;
  // Cuts off the waiting line in front and the two bytes of CR LF behind, so callers compare the
  // bare line.
  return queue.substr(waiting.size(), queue.size() - waiting.size() - 2);
}

// The arguments are views that own nothing; the rows must point them at string literals, which
// outlive the tests.
struct EncodingCase {
  const char* name;
  std::string command;
  std::vector<std::string_view> arguments;
  std::string line;
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class RequestLineTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(RequestLineTest, EncodesEveryArgumentSoTheServerGetsItBack) {
  const EncodingCase& c = GetParam();
  EXPECT_EQ(QueuedLine(c.command, c.arguments), c.line);
}

// A blank, tab, quote, apostrophe, backslash or zero byte, or an empty argument, brings quotes;
// inside them only the double quote and the backslash gain a backslash, so x\y becomes "x\\y"
// while it's stays as it is between its quotes. The command is never quoted, even with a blank in
// it. The Nul row gives explicit lengths, 3 and 11, because a plain literal would be cut at its
// zero byte.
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

// Quoting is no way out here: a queued line ends with CR LF, so a break inside one would cut it in
// two. The rows put the break in the command, in early and late arguments, and beyond the first
// eight bytes.
TEST(RequestLineTest, RefusesLineBreaksAnywhere) {
  const std::vector<std::pair<std::string, std::vector<std::string_view>>> refused = {
      {"GET\r", {}},
      {"GET", {"a\nb"}},
      {"SET", {"k", "v\r\n"}},
      {"SET", {"k", "ok", "\r"}},
      {"SET", {"k", "abcdefghijklmnop\n"}},
      {"LONGER COMMAND\n", {}}};
  for (const auto& [command, arguments] : refused) {
    EXPECT_THROW(QueuedLine(command, arguments), CorvaneError) << command;
  }
}

// Texts with a distinct byte at each place, so that a byte copied to the wrong place shows.
std::string Distinct(std::size_t length) {
  // Holds 50 different letters and digits, none of which needs quotes. A length above 50 would
  // silently return just those 50, so the loops below must stay under that; they ask for 40 at
  // most.
  static const std::string kBytes = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
  return kBytes.substr(0, length);
}

// Short arguments are read in overlapping pieces and long ones eight bytes at a time; a byte
// that needs quotes must be seen wherever it falls, and every other byte goes to its place.
TEST(RequestLineTest, SeesEachArgumentByteAtEveryPlaceOfEveryLength) {
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      // Built afresh for each place, so the byte changed in the previous round is back to normal
      // and just one byte differs.
      std::string argument = Distinct(length);
      for (char c : {' ', '\t', '\v', '\f', '\'', '"', '\\', '\0'}) {
        argument[at] = c;
        std::string escaped = argument;
        // The backslash goes in front of the special byte: abc with a double quote at place 1
        // becomes a\"c. The other special bytes need the outer quotes only.
        if (c == '"' || c == '\\') escaped.insert(at, 1, '\\');
        const std::string_view arguments[] = {argument};
        EXPECT_EQ(QueuedLine("SET", arguments), "SET \"" + escaped + "\"")
            << length << " " << at << " " << int{c};
        // The standalone quoting function must agree with the line builder on the same argument.
        EXPECT_EQ(QuoteIfNeeded(argument), "\"" + escaped + "\"");
      }
      // Mostly close neighbours in ASCII of the bytes that need quotes: ! follows the blank, & and
      // ( surround the apostrophe, [ and ] the backslash. The last two bytes are negative where
      // char is signed, which a careless comparison could take for control characters.
      for (char c : {'!', '&', '(', '[', ']', '~', '\x7F', '\x80', '\xFF'}) {
        argument[at] = c;
        const std::string_view arguments[] = {"k", argument};
        EXPECT_EQ(QueuedLine("SET", arguments), "SET k " + argument)
            << length << " " << at << " " << int{c};
      }
      for (char c : {'\r', '\n'}) {
        argument[at] = c;
        const std::string_view arguments[] = {"k", argument};
        EXPECT_THROW(QueuedLine("SET", arguments), CorvaneError) << length << " " << at;
        EXPECT_TRUE(HasLineBreak(argument));
      }
    }
  }
}

// ASCII command words are upper-cased in pieces of up to eight bytes; only a to z change, the
// bytes next to them in ASCII stay, and a character outside ASCII takes the full mapping.
TEST(RequestLineTest, UpperCasesCommandWordsOfEveryLength) {
  // A deliberately simple model, one byte at a time and free of any locale, to compare the real
  // conversion with.
  const auto upper = [](std::string word) {
    for (char& c : word) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return word;
  };
  for (std::size_t length = 0; length <= 30; ++length) {
    const std::string word = Distinct(length);
    EXPECT_EQ(QueuedLine(word, {}), upper(word));
    for (std::size_t at = 0; at < length; ++at) {
      // A range check that is off by one would change ` or {, the bytes just before a and just
      // after z. The blank, tab and zero byte also show that a command passes through without
      // quotes.
      for (char c : {'`', '{', '@', '[', 'z', 'Z', ' ', '~', '\x7F', '\t', '\0'}) {
        std::string command = word;
        command[at] = c;
        EXPECT_EQ(QueuedLine(command, {}), upper(command)) << length << " " << at;
      }
      for (char c : {'\r', '\n'}) {
        std::string command = word;
        command[at] = c;
        EXPECT_THROW(QueuedLine(command, {}), CorvaneError) << length << " " << at;
      }
      // The accented letter is inserted, not written over a byte, so the ASCII letters on both
      // sides must still be upper-cased: ab with at = 1 gives A, then C3 89, then B.
      const std::string accented = word.substr(0, at) + "\xC3\xA9" + word.substr(at);
      EXPECT_EQ(QueuedLine(accented, {}),
                upper(word.substr(0, at)) + "\xC3\x89" + upper(word.substr(at)));
    }
  }
}

struct RefusedLine {
  std::string command;
  std::vector<std::string_view> arguments;
};

// A refusal found after part of the line was written, the out grown for quotes and escapes on
// the way, leaves what was in out before exactly as it was.
TEST(AppendRequestLineTest, RefusedLineLeavesOutAsItWas) {
  // Each of the 200 quotes gains a backslash, so this argument alone takes 402 bytes in the line.
  // It must be declared before the rows, whose views point into it.
  const std::string longQuoted(200, '"');
  const std::vector<RefusedLine> refused = {{"GET\r", {"k"}},
                                            {"set", {"a b", longQuoted, "last\n"}},
                                            {"set", {"k", "v", "\r"}},
                                            {"caf\xC3\xA9", {longQuoted, "x\ny"}},
                                            {"set", {std::string_view("key with\0nul\n", 13)}}};
  for (LineEnd end : {LineEnd::kWithout, LineEnd::kWith}) {
    for (const RefusedLine& line : refused) {
      std::string out = "GET waiting\r\n";
      EXPECT_THROW(AppendRequestLine(out, line.command, line.arguments, end), CorvaneError);
      EXPECT_EQ(out, "GET waiting\r\n") << line.command;
    }
  }
}

TEST(AppendRequestLineTest, AppendsTheLineEndWithTheLineWhenAsked) {
  std::string out = "PING\r\n";
  const std::string_view arguments[] = {"k", "a b"};
  AppendRequestLine(out, "set", arguments, LineEnd::kWith);
  EXPECT_EQ(out, "PING\r\nSET k \"a b\"\r\n");
  // An empty command without arguments still counts as a line, so a bare CR LF is added.
  AppendRequestLine(out, "", {}, LineEnd::kWith);
  EXPECT_EQ(out, "PING\r\nSET k \"a b\"\r\n\r\n");
  // Without the last argument no line end is written; a further append would continue on this same
  // line.
  AppendRequestLine(out, "get", arguments);
  EXPECT_EQ(out, "PING\r\nSET k \"a b\"\r\n\r\nGET k \"a b\"");
}

TEST(ImmediateCommandTest, OnlyAuthPingQuitOfExactlyFourLetters) {
  for (const char* yes : {"AUTH", "auth", "Ping", "qUiT", "PING"}) {
    EXPECT_TRUE(IsImmediateCommand(yes)) << yes;
  }
  // Near misses in length, blanks on either side and one wrong character: nothing is trimmed, and
  // a matching beginning is not enough.
  for (const char* no : {"PINGS", "PIN", "PING ", " PING", "ECHO", "", "P1NG"}) {
    EXPECT_FALSE(IsImmediateCommand(no)) << no;
  }
}

// Only the blank separates. A tab stays inside its piece and quotes do not group, so "c d" in
// quotes falls into two pieces that keep their quote marks.
TEST(SplitAtBlanksTest, DropsEmptyPiecesAndKeepsEverythingElse) {
  EXPECT_EQ(SplitAtBlanks("  name   Ann "), (std::vector<std::string>{"name", "Ann"}));
  EXPECT_EQ(SplitAtBlanks("a\tb \"c d\""), (std::vector<std::string>{"a\tb", "\"c", "d\""}));
  EXPECT_TRUE(SplitAtBlanks("").empty());
  EXPECT_TRUE(SplitAtBlanks("   ").empty());
}

}  // namespace
}  // namespace corvane::request
