/*
 * Feeds whole server replies to Program::FormatAndPrintResponse and compares the lines a
 * RecordingTerminal collects. White space at the reply's end is dropped first. If the rest starts
 * with an asterisk and still holds a CRLF, the lines after the header are numbered and lose their
 * first character; otherwise the reply prints as one text.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "shell/program.h"
#include "tests/shell/recording_terminal.h"

namespace {

using corvane::shell::Program;
using corvane::testing::RecordingTerminal;
using Lines = std::vector<std::string>;

struct PrintCase {
  const char* name;
  std::string reply;
  // An empty list means nothing is printed, while a list with one empty string means one blank
  // line.
  Lines printed;
};

void PrintTo(const PrintCase& c, std::ostream* os) {
  *os << c.name;
}

class FormatAndPrintResponseTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(FormatAndPrintResponseTest, PrintsTheLines) {
  RecordingTerminal terminal;
  Program::FormatAndPrintResponse(GetParam().reply, terminal);
  EXPECT_EQ(terminal.lines, GetParam().printed);
}

// In EmptyLineKeepsItsNumber the empty line uses up 1 unprinted, "+b" prints as "2) b", and ":7"
// keeps its colon as "3) :7". "*0" stays one text because trimming takes its only CRLF.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatAndPrintResponseTest,
    ::testing::Values(
        PrintCase{"SimpleString", "+OK\r\n", {"+OK"}}, PrintCase{"Integer", ":1\r\n", {":1"}},
        PrintCase{"ArrayOfSimpleStrings",
                  "*3\r\n+red\r\n+green\r\n+blue\r\n",
                  {"1) red", "2) green", "3) blue"}},
        PrintCase{"BulkLengthLinesAreNumberedToo",
                  "*2\r\n$3\r\nfoo\r\n$3\r\nbar\r\n",
                  {"1) 3", "2) foo", "3) 3", "4) bar"}},
        PrintCase{"EmptyLineKeepsItsNumber", "*3\r\n\r\n+b\r\n:7\r\n", {"2) b", "3) :7"}},
        PrintCase{"NestedHeaderKeepsItsNumber", "*2\r\n*1\r\n+a\r\n+b\r\n", {"2) a", "3) b"}},
        PrintCase{"OneCharacterElement", "*1\r\n+\r\n", {"1) "}},
        PrintCase{"BareHeader", "*0\r\n", {"*0"}},
        PrintCase{"BulkStringIsOneText", "$5\r\nhello\r\n", {"$5\r\nhello"}},
        PrintCase{"LeadingBlanksStay", "  +OK\r\n", {"  +OK"}}, PrintCase{"EmptyReply", "", {""}},
        PrintCase{"WhiteSpaceOnlyReply", " \t\r\n", {""}},
        PrintCase{"AllTrailingWhiteSpaceGoes", "+OK \t\xC2\xA0\xE3\x80\x80\r\n", {"+OK"}},
        PrintCase{"BlankBeforeStarIsNoArray", " *1\r\n+a\r\n", {" *1\r\n+a"}},
        PrintCase{"ArrayOfNothingPrintsNothing", "*2\r\n\r\n*0\r\n", {}},
        PrintCase{"LineFeedsAloneAreNoArray", "*2\n+a\n+b\n", {"*2\n+a\n+b"}},
        PrintCase{"ErrorReply", "-ERR unknown command\r\n", {"-ERR unknown command"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
