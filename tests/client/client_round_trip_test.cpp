// Arguments reach the project's test server exactly as given, whatever characters they hold.
#include <gtest/gtest.h>

#include <string>

#include "client/corvane_client.h"
#include "tests/support/test_server_process.h"

namespace corvane {
namespace {

// Sends awkward texts through a client to a server process and checks that each comes back
// unchanged, as a value, a key and a hash field. One server process serves the whole suite: it
// starts before the first case and is deleted after the last, while each case connects a client of
// its own. Keys therefore outlive a case, which is why each one deletes the hash it made.
class ArgumentRoundTripTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { server_ = new testing::TestServerProcess(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static testing::TestServerProcess* server_;
};

testing::TestServerProcess* ArgumentRoundTripTest::server_ = nullptr;

TEST_P(ArgumentRoundTripTest, ValueComesBackIdentical) {
  CorvaneClient client("127.0.0.1", server_->Port());
  const std::string& value = GetParam();
  EXPECT_EQ(client.ExecuteCommand("SET", {"k", value}), "+OK\r\n");
  // The reply carries the bare text, so any quotes or escapes added for the request must be gone
  // again.
  EXPECT_EQ(client.ExecuteCommand("GET", {"k"}), "+" + value + "\r\n");
  // The value also works as a key and as one of several arguments.
  EXPECT_EQ(client.ExecuteCommand("HSET", {value, value, "x"}), ":1\r\n");
  EXPECT_EQ(client.ExecuteCommand("HGET", {value, value}), "+x\r\n");
  // The answer 1 shows that the text named one existing key.
  EXPECT_EQ(client.ExecuteCommand("DEL", {value}), ":1\r\n");
  client.Dispose();
}

INSTANTIATE_TEST_SUITE_P(Values, ArgumentRoundTripTest,
                         ::testing::Values("plain", "two words", " lead and trail ", "tab\there",
                                           "it's", "say \"hi\"", "\"", "\"\"", "\" \"",
                                           "\"already quoted\"", "\"half open", "x\\y z", "back\\",
                                           "\\\"", "'single'", "", "caf\xC3\xA9 \xE2\x82\xAC",
                                           "\xF0\x9F\x98\x80", "a\\\\b"));

}  // namespace
}  // namespace corvane
