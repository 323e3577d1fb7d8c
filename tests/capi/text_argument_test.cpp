// Text arguments: every length around the word size, with a byte outside ASCII at each place,
// each argument in a block of exactly its own size so that a read past the NUL is seen by the
// address sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "capi/frame.h"

namespace corvane::capi {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What the entry points would pass on for these bytes.
std::string Converted(const std::string& bytes) {
  auto block = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(block.get(), bytes.c_str(), bytes.size() + 1);
  return std::string(std::string_view(Text(block.get())));
}

TEST(TextArgument, EachLengthAndPlace) {
  struct Insert {
    const char* name;
    std::string_view bytes;    // put in at the place
    std::string_view becomes;  // what the conversion makes of them
  };
  const Insert inserts[] = {
      {"ill-formed lead byte", "\xFF", kReplacement},
      {"lone continuation byte", "\x80", kReplacement},
      {"truncated sequence", "\xC3", kReplacement},
      {"well-formed two bytes", "\xC3\xA9", "\xC3\xA9"},
      {"well-formed four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (std::size_t length = 0; length <= 33; ++length) {
    const std::string ascii(length, 'a');
    EXPECT_EQ(Converted(ascii), ascii) << "length " << length;
    for (const Insert& insert : inserts) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string before = ascii.substr(0, at);
        const std::string after = ascii.substr(at);
        EXPECT_EQ(Converted(before + std::string(insert.bytes) + after),
                  before + std::string(insert.becomes) + after)
            << insert.name << " after " << at << " of " << length << " ASCII bytes";
      }
    }
  }
}

TEST(TextArgument, NullIsTheFallback) {
  EXPECT_EQ(std::string_view(Text(nullptr)), "");
  EXPECT_EQ(std::string_view(Text(nullptr, "*")), "*");
  EXPECT_EQ(std::string_view(Text("", "*")), "");
}

}  // namespace
}  // namespace corvane::capi
