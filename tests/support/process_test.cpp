/*
 * Checks RunProcess against small shell scripts: streams kept apart, large input, a child that
 * does not read, a timeout and a program that cannot be started.
 */
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(RunProcess, FeedsInputAndCollectsBothStreams) {
  // More than a pipe holds, both ways, so that feeding and collecting must interleave.
  std::string input(1 << 20, 'x');
  // The exit code 3 shows that the child's own status is passed on.
  ProcessResult result =
      RunProcess("/bin/sh", {"-c", "cat; cat /dev/null >&2; echo oops >&2; exit 3"}, input);
  EXPECT_EQ(result.out, input);
  EXPECT_EQ(result.err, "oops\n");
  EXPECT_EQ(result.exitStatus, 3);
}

TEST(RunProcess, ChildThatIgnoresItsInputDoesNotHurtTheCaller) {
  ProcessResult result = RunProcess("/bin/sh", {"-c", "exit 0"}, std::string(1 << 20, 'x'));
  EXPECT_EQ(result.exitStatus, 0);
}

TEST(RunProcess, KillsAChildThatOverstaysItsTimeout) {
  // With exec, sleep replaces the shell, so the kill reaches the process that holds the output
  // open.
  ProcessResult result = RunProcess("/bin/sh", {"-c", "echo started; exec sleep 60"}, "", 300ms);
  EXPECT_EQ(result.out, "started\n");
  // SIGKILL is signal 9, reported as 137.
  EXPECT_EQ(result.exitStatus, 128 + 9);
}

TEST(RunProcess, FailsClearlyForAMissingProgram) {
  EXPECT_THROW(RunProcess("/nonexistent/program", {}, ""), std::runtime_error);
}

}  // namespace
}  // namespace corvane::testing
