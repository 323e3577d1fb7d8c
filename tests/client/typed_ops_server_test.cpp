/*
 * Runs CorvaneClient against the server that TestServerProcess provides, to show that texts which
 * are hard to quote come back unchanged as string values, list elements and hash fields. Each test
 * writes, reads back, then changes or deletes, checking the answers on the way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/corvane_client.h"
#include "tests/support/test_server_process.h"

namespace corvane {
namespace {

using Texts = std::vector<std::string>;

// Texts that must come back exactly as stored: blanks, both kinds of quote, backslashes, tabs,
// non-ASCII text and the empty text.
const Texts kAwkwardTexts = {
    "plain",
    "hello world",
    "  padded at both ends  ",
    "say \"hi\" now",
    "\"fully quoted\"",
    "it's",
    "a'b\"c d",
    "back\\slash \\\"",
    "tab\tinside",
    "caf\u00e9 \u00fcber stra\u00dfe",
    "\u65e5\u672c\u8a9e \U0001F600",
    "",
};

class ServerRoundTripTest : public ::testing::Test {
 protected:
  ::corvane::testing::TestServerProcess server_;
  // Must stay below server_: members are built in order of declaration and this one needs the
  // port. They are destroyed in reverse, so the client goes before the server.
  CorvaneClient client_{DefaultHost, server_.Port()};
};

TEST_F(ServerRoundTripTest, StringsAndKeys) {
  Texts keys;
  for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i) {
    const std::string& value = kAwkwardTexts[i];
    SCOPED_TRACE(value);
    const std::string key = "s \u00fc'" + std::to_string(i);
    keys.push_back(key);
    EXPECT_TRUE(client_.StringSet(key, value));
    EXPECT_EQ(client_.StringGet(key), value);
  }
  // The order in which the server lists keys is not fixed, so only the set is compared.
  EXPECT_THAT(client_.Keys("s \u00fc'*"), ::testing::UnorderedElementsAreArray(keys));

  for (const std::string& key : keys) {
    EXPECT_EQ(client_.Delete(key), 1) << key;
    EXPECT_EQ(client_.Delete(key), 0) << key;
  }
  EXPECT_EQ(client_.Keys("s \u00fc'*"), Texts{});
}

TEST_F(ServerRoundTripTest, Lists) {
  const std::string key = "list \u00e4 \"q\"";
  const auto n = static_cast<std::int32_t>(kAwkwardTexts.size());
  EXPECT_EQ(client_.ListRightPush(key, kAwkwardTexts), n);
  EXPECT_EQ(client_.ListRange(key, 0, -1), kAwkwardTexts);
  EXPECT_EQ(client_.ListLength(key), n);
  for (std::int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(client_.ListIndex(key, i), kAwkwardTexts[i]) << i;
    // Works because the texts are all different; a repeated one would be found at its first place.
    EXPECT_EQ(client_.ListPosition(key, kAwkwardTexts[i]), i) << i;
  }

  // Values are pushed on the left one after another, so the last one given ends up first.
  EXPECT_EQ(client_.ListLeftPush(key, Texts{"x y", "z 'z'"}), n + 2);
  EXPECT_EQ(client_.ListRange(key, 0, 1), (Texts{"z 'z'", "x y"}));
  EXPECT_TRUE(client_.ListSet(key, 1, "new \u00e9 \"value\""));
  EXPECT_EQ(client_.ListLeftPop(key), "z 'z'");
  EXPECT_EQ(client_.ListLeftPop(key), "new \u00e9 \"value\"");
  EXPECT_EQ(client_.ListRightPop(key), kAwkwardTexts.back());
  EXPECT_EQ(client_.ListRemove(key, 0, kAwkwardTexts[1]), 1);
  EXPECT_TRUE(client_.ListTrim(key, 0, 1));
  // After the pops, texts 0 to 10 are left. Removing text 1 moves text 2 to index 1, and the trim
  // keeps indexes 0 and 1, hence texts 0 and 2.
  EXPECT_EQ(client_.ListRange(key, 0, -1), (Texts{kAwkwardTexts[0], kAwkwardTexts[2]}));
}

TEST_F(ServerRoundTripTest, Hashes) {
  const std::string key = "hash \u65e5 'q'";
  FieldMap fields;
  for (std::size_t i = 0; i < kAwkwardTexts.size(); ++i) {
    // The index in front keeps the field names distinct and non-empty, even for the empty text.
    fields.Set(std::string("f").append(std::to_string(i)).append(" ").append(kAwkwardTexts[i]),
               kAwkwardTexts[i]);
  }
  EXPECT_TRUE(client_.HashMultiSet(key, fields));
  EXPECT_EQ(client_.HashGetAll(key), fields);
  for (const auto& [field, value] : fields) {
    EXPECT_EQ(client_.HashGet(key, field), value) << field;
    EXPECT_TRUE(client_.HashFieldExists(key, field)) << field;
  }

  const std::string field = "new \u00fc \"field\"";
  EXPECT_TRUE(client_.HashSet(key, field, "it's \u00e9"));
  // False only says that the field was already there; the new value is stored all the same, as the
  // next line shows.
  EXPECT_FALSE(client_.HashSet(key, field, "again")) << "an existing field is not new";
  EXPECT_EQ(client_.HashGet(key, field), "again");
  EXPECT_TRUE(client_.HashDelete(key, field));
  EXPECT_FALSE(client_.HashDelete(key, field));
  EXPECT_FALSE(client_.HashFieldExists(key, field));
  EXPECT_EQ(client_.HashGetAll(key), fields);
}

}  // namespace
}  // namespace corvane
