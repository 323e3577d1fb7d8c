// Gathering a reply chunk by chunk gives the same text as decoding it whole, wherever the reads
// happen to split it: inside a character, inside an ill-formed sequence or inside a header.
#include "client/reply_gatherer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/text.h"

namespace corvane {
namespace {

std::string Bulk(const std::string& bytes) {
  return std::string("$").append(std::to_string(bytes.size())).append("\r\n" + bytes + "\r\n");
}

const std::vector<std::string> kReplies = {
    Bulk("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),  // two-, three- and four-byte characters
    Bulk("a\xFF"
         "b\xE2\x82"
         "c\xF0\x9F\x98"
         "d\xC0\xAF"),                     // ill-formed, cut short, overlong
    Bulk("\xED\xA0\x80\xF4\x90\x80\x80"),  // surrogate, beyond U+10FFFF
    "+ok\xE2\r\n:1\r\n*2\r\n$2\r\n\xC3\xA9\r\n-err \xF0\x9F\r\n",
    Bulk(std::string(100, 'x') + "\xE2\x82\xAC"),
};

std::string Gather(const std::string& reply, std::uint64_t owed,
                   const std::vector<std::size_t>& cuts) {
  ReplyGatherer<> gatherer(owed);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    gatherer.Take(std::string_view(reply).substr(from, cut - from));
    from = cut;
  }
  EXPECT_TRUE(gatherer.Take(std::string_view(reply).substr(from)));
  return std::move(gatherer).Finish();
}

std::uint64_t Owed(const std::string& reply) {
  return reply.front() == '+' ? 3 : 1;
}

TEST(ReplyGathererTest, EveryTwoChunkSplitDecodesAsTheWhole) {
  for (const std::string& reply : kReplies) {
    for (std::size_t cut = 1; cut < reply.size(); ++cut) {
      EXPECT_EQ(Gather(reply, Owed(reply), {cut}), text::DecodeUtf8(reply)) << "cut at " << cut;
    }
  }
}

TEST(ReplyGathererTest, ChunksOfEverySmallSizeDecodeAsTheWhole) {
  for (const std::string& reply : kReplies) {
    for (std::size_t size = 1; size <= 5; ++size) {
      std::vector<std::size_t> cuts;
      for (std::size_t at = size; at < reply.size(); at += size) cuts.push_back(at);
      EXPECT_EQ(Gather(reply, Owed(reply), cuts), text::DecodeUtf8(reply)) << "chunks of " << size;
    }
  }
}

}  // namespace
}  // namespace corvane
