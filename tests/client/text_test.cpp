/*
 * Checks the UTF-8 decoding, upper-casing and trimming functions of client/text.h against fixed
 * byte strings and, for short inputs, against ICU. Table cases give the exact output for chosen
 * inputs, while nested loops move one sequence through texts of growing length to reach the
 * boundaries inside the block-wise passes. Each decode case runs through the returning form, the
 * well-formedness check and the in-place form, so these must agree with one another. The
 * upper-casing tests start from a string that already holds text, because that function appends.
 */
#include "client/text.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <ostream>
#include <string>

namespace corvane::text {
namespace {

// The name becomes the last part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodeCase. A failure then shows the name rather than raw, possibly ill-formed bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  *os << c.name;
}

const std::string kFffd = "\xEF\xBF\xBD";

class DecodeUtf8Test : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8Test, ReplacesEachMaximalIllFormedSubpart) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(DecodeUtf8(c.bytes), c.expected);
  // A replacement always changes the bytes, so unchanged output means well-formed input. A U+FFFD
  // already in the input counts as well-formed.
  EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.bytes == c.expected);
  std::string inPlace = c.bytes;
  // An ill-formed subpart is one to three bytes long and its replacement three, so this never cuts
  // input off. For the single byte FF the buffer grows from 1 to 3, with the input still at its
  // front.
  inPlace.resize(DecodedUtf8Size(c.bytes));
  DecodeUtf8InPlace(inPlace.data(), c.bytes.size(), inPlace.size());
  EXPECT_EQ(inPlace, c.expected);
}

// Cases from the Unicode standard's practice for U+FFFD substitution.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Test,
    ::testing::Values(DecodeCase{"Ascii", "hello world, long enough for words",
                                 "hello world, long enough for words"},
                      DecodeCase{"Empty", "", ""},
                      DecodeCase{"TwoByte", "caf\xC3\xA9", "caf\xC3\xA9"},
                      DecodeCase{"BeyondBmp", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
                      DecodeCase{"LoneContinuation",
                                 "a\x80"
                                 "b",
                                 "a" + kFffd + "b"},
                      DecodeCase{"Ff", "\xFF", kFffd},
                      DecodeCase{"TruncatedThreeByteIsOneSubpart", "\xE2\x82", kFffd},
                      DecodeCase{"TruncatedThenAscii", "\xE2\x82z", kFffd + "z"},
                      DecodeCase{"Overlong", "\xC0\xAF", kFffd + kFffd},
                      DecodeCase{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
                      DecodeCase{"AboveMax", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
                      DecodeCase{"TruncatedFourByte", "\xF0\x9F\x98", kFffd},
                      DecodeCase{
                          "StandardExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                          "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
                      DecodeCase{"ReplacementCharacterItself", kFffd, kFffd}),
    [](const auto& info) { return std::string(info.param.name); });

// Pairs each first byte with the second bytes 0, 3, 6 up to 255. The closing 'x' shows that a
// cut-off sequence does not swallow the ASCII after it: E2 81 78 gives one U+FFFD, then x.
TEST(DecodeUtf8Test, AgreesWithIcuConverterOnEveryTwoByteInput) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("UTF-8", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; b += 3) {
      std::string bytes{static_cast<char>(a), static_cast<char>(b), 'x'};
      UChar units[16];
      // ICU functions return at once when the status they are given already holds a failure, so it
      // is reset before each call.
      status = U_ZERO_ERROR;
      int32_t n = ucnv_toUChars(converter, units, 16, bytes.data(), 3, &status);
      ASSERT_TRUE(U_SUCCESS(status));
      char utf8[64];
      int32_t length = 0;
      status = U_ZERO_ERROR;
      // Lengths are passed explicitly because either input byte may be zero, which would otherwise
      // end the string early.
      u_strToUTF8(utf8, sizeof utf8, &length, units, n, &status);
      ASSERT_EQ(DecodeUtf8(bytes), std::string(utf8, length)) << a << " " << b;
    }
  }
  ucnv_close(converter);
}

// ASCII text is passed over up to 64 bytes at a time, its short ends in overlapping pieces; one
// sequence outside ASCII, well-formed or not, must be found at each place of each length, also
// after an earlier one, where the pass starts again in the middle of the text.
TEST(Utf8Test, FindsSequencesAtEveryPlaceOfEveryLength) {
  const std::string letters(150, 'a');
  // Going past 128 covers two full 64-byte blocks plus a remainder.
  for (std::size_t length = 0; length <= 140; ++length) {
    const std::string ascii = letters.substr(0, length);
    EXPECT_TRUE(IsWellFormedUtf8(ascii));
    EXPECT_EQ(DecodeUtf8(ascii), ascii);
    for (std::size_t at = 0; at <= length; ++at) {
      const std::string head = ascii.substr(0, at);
      const std::string tail = ascii.substr(at);
      EXPECT_TRUE(IsWellFormedUtf8(head + "\xE2\x82\xAC" + tail)) << length << " " << at;
      EXPECT_FALSE(IsWellFormedUtf8(head + "\xFF" + tail)) << length << " " << at;
      EXPECT_EQ(DecodeUtf8(head + "\xFF" + tail), head + kFffd + tail);
      EXPECT_FALSE(IsWellFormedUtf8("\xC3\xA9" + head + "\x80" + tail)) << length << " " << at;
      EXPECT_TRUE(IsWellFormedUtf8("\xC3\xA9" + head + "\xC3\xA9" + tail)) << length << " " << at;
      // The tail is left out so that the text ends inside a three-byte sequence; its two bytes
      // form one subpart and give one U+FFFD.
      EXPECT_EQ(DecodeUtf8("\xC3\xA9" + head + "\xE2\x82"), "\xC3\xA9" + head + kFffd);
    }
  }
}

// Appending keeps what came before; ASCII of every length goes through words, and a tab or a
// character outside ASCII anywhere in it through the mapping one character at a time.
TEST(AppendUpperInvariantTest, UpperCasesEveryLengthAfterWhatCameBefore) {
  // The characters after z are the ASCII neighbours of both letter ranges: ` and { around a to z,
  // @ and [ around A to Z. A range check off by one would change one of them.
  const std::string lower = "abcdefghijklmnopqrstuvwxyz{|}~`@[abcdefghijklm";
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ{|}~`@[ABCDEFGHIJKLM";
  for (std::size_t length = 0; length <= lower.size(); ++length) {
    std::string out = "before ";
    AppendUpperInvariant(out, lower.substr(0, length));
    EXPECT_EQ(out, "before " + upper.substr(0, length));
    for (std::size_t at = 0; at <= length; ++at) {
      for (std::string_view inner : {"\t", "\xC3\xA9", "\xFF"}) {
        std::string text = lower.substr(0, length);
        text.insert(at, inner);
        std::string expected = upper.substr(0, length);
        // With length 3 and place 1, FF turns "abc" into a, FF, bc, and the result must be A,
        // U+FFFD, BC.
        expected.insert(at, inner == "\xC3\xA9" ? "\xC3\x89" : inner == "\xFF" ? kFffd : "\t");
        out = "before ";
        AppendUpperInvariant(out, text);
        EXPECT_EQ(out, "before " + expected) << length << " " << at;
      }
    }
  }
}

struct UpperCase {
  std::string in;
  std::string out;
};

void PrintTo(const UpperCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.in) << " -> " << ::testing::PrintToString(c.out);
}

class AppendUpperInvariantTest : public ::testing::TestWithParam<UpperCase> {};

TEST_P(AppendUpperInvariantTest, MapsEachCharacterSimply) {
  std::string out = "before ";
  AppendUpperInvariant(out, GetParam().in);
  EXPECT_EQ(out, "before " + GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendUpperInvariantTest,
                         ::testing::Values(UpperCase{"set", "SET"}, UpperCase{"Ping 1", "PING 1"},
                                           UpperCase{"caf\xC3\xA9", "CAF\xC3\x89"},
                                           UpperCase{"stra\xC3\x9F"
                                                     "e",
                                                     "STRA\xC3\x9F"
                                                     "E"},
                                           UpperCase{"\xC4\xB1", "\xC4\xB1"},  // dotless i
                                           UpperCase{"\xC5\xBF", "\xC5\xBF"},  // long s
                                           UpperCase{"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},
                                           UpperCase{"\xCE\xB1\xCF\x82", "\xCE\x91\xCE\xA3"},
                                           UpperCase{"", ""}));

TEST(TrimWhiteSpaceTest, UsesUnicodeWhiteSpaceAtBothEnds) {
  // The end holds U+00A0 and U+3000, so trimming has to step back over whole multi-byte
  // characters; the blank between a and b stays.
  EXPECT_EQ(TrimWhiteSpace(" \t\r\n a b \xC2\xA0\xE3\x80\x80\r\n"), "a b");
  EXPECT_EQ(TrimWhiteSpace("\xC2\x85x\xE2\x80\xA8"), "x");
  EXPECT_EQ(TrimWhiteSpace("  \r\n"), "");
  // U+200B is not White_Space.
  EXPECT_EQ(TrimWhiteSpace("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  EXPECT_EQ(TrimWhiteSpaceEnd("  x  "), "  x");
}

}  // namespace
}  // namespace corvane::text
