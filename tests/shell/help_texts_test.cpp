/*
 * Runs each help printer against a RecordingTerminal and checks both how many lines were recorded
 * and the full output. A change to a help text therefore has to keep the count in its case and the
 * shared expected string in step.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>

#include "shell/program.h"
#include "tests/shell/recording_terminal.h"
#include "tests/shell/shell_texts.h"

namespace {

using corvane::shell::Program;
using corvane::testing::RecordingTerminal;
namespace texts = corvane::testing::texts;

struct HelpCase {
  const char* name;
  void (*print)(corvane::shell::Terminal&);
  std::size_t writes;
  // Only the address is kept and the string is read when the test runs, so it must outlive the
  // cases.
  const std::string* text;
};

// GoogleTest finds this by argument type, so failures show the case name.
void PrintTo(const HelpCase& c, std::ostream* os) {
  *os << c.name;
}

class HelpTextTest : public ::testing::TestWithParam<HelpCase> {};

// The exact text is in the transcripts; here the number of writes, each a line of its own.
TEST_P(HelpTextTest, IsWrittenInTheGivenNumberOfWrites) {
  RecordingTerminal terminal;
  GetParam().print(terminal);
  EXPECT_EQ(terminal.lines.size(), GetParam().writes);
  EXPECT_EQ(terminal.output, *GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Texts, HelpTextTest,
                         ::testing::Values(HelpCase{"Usage", &Program::PrintClientHelp, 6,
                                                    &texts::kUsage},
                                           HelpCase{"CommandHelp", &Program::PrintBasicCommands, 34,
                                                    &texts::kCommandHelp}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
