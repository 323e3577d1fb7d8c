#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/sockets.h"
#include "tests/support/spawn.h"

namespace {

using corvane::testing::SpawnProcess;
using corvane::testing::UniqueFd;
using corvane::testing::WaitForExit;

// Standard output on a full device: nothing can be written, so the process must say so by its
// status, and still write nothing to the error stream.
TEST(FullOutputTest, EndsWithNonZeroStatus) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--port", "1"}}) {
    SCOPED_TRACE(args.front());
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(full && input);
    int errorPipe[2];
    ASSERT_EQ(::pipe2(errorPipe, O_CLOEXEC), 0);
    UniqueFd errorRead(errorPipe[0]);
    UniqueFd errorWrite(errorPipe[1]);

    const pid_t pid =
        SpawnProcess(CORVANE_CLIENT_PATH, args, input.Get(), full.Get(), errorWrite.Get());
    errorWrite.Reset();
    std::string err;
    char buffer[256];
    for (ssize_t n; (n = ::read(errorRead.Get(), buffer, sizeof buffer)) > 0;) {
      err.append(buffer, static_cast<std::size_t>(n));
    }
    const int status = WaitForExit(pid);
    EXPECT_NE(status, 0);
    EXPECT_LT(status, 128) << "ended by a signal";
    EXPECT_EQ(err, "");
  }
}

}  // namespace
