// The five reply readers and the key list of KEYS over any reply text: none may fail, and each
// result must be what the reply's own bytes say, checked by a second, plainer reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/reply_readers.h"
#include "client/text.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_number.h"

namespace corvane::fuzz {
namespace {

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}
// The integer a reply carries; nullopt when it carries none.
std::optional<std::int32_t> ExpectedInteger(std::string_view reply) {
  if (!reply.starts_with(':')) return std::nullopt;
  std::string_view rest = reply.substr(1);
  while (!rest.empty() && IsLineEnd(rest.back())) rest.remove_suffix(1);
  return ReferenceInt32(rest, true);
}

// The elements of an array reply, found by walking the text once, byte by byte.
std::vector<std::string> ExpectedElements(std::string_view reply) {
  std::vector<std::string> elements;
  if (reply.empty() || reply[0] != '*') return elements;
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (reply[i] == '\r' && i + 1 < reply.size() && reply[i + 1] == '\n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back(reply[i]);
    }
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty() && (lines[i][0] == '+' || lines[i][0] == '$')) {
      elements.push_back(lines[i].substr(1));
    }
  }
  return elements;
}

void CheckReply(std::string_view reply) {
  FUZZ_CHECK(replies::IsOkReply(reply) == reply.starts_with("+OK"));
  FUZZ_CHECK(replies::IsOneReply(reply) == reply.starts_with(":1"));

  std::string simple = replies::ReadSimpleStringReply(reply);
  if (reply.starts_with("+")) {
    std::string_view after = reply.substr(1);
    FUZZ_CHECK(after.starts_with(simple));
    FUZZ_CHECK(simple.empty() || !IsLineEnd(simple.back()));
    for (char c : after.substr(simple.size())) FUZZ_CHECK(IsLineEnd(c));
  } else {
    FUZZ_CHECK(simple.empty());
  }

  // Two different fallbacks tell a fallback from a value.
  std::int32_t a = replies::ReadIntegerReply(reply, 7);
  std::int32_t b = replies::ReadIntegerReply(reply, 8);
  std::optional<std::int32_t> expected = ExpectedInteger(reply);
  if (expected) {
    FUZZ_CHECK(a == *expected && b == *expected);
  } else {
    FUZZ_CHECK(a == 7 && b == 8);
  }

  FUZZ_CHECK(replies::ParseArrayResponse(reply) == ExpectedElements(reply));

  std::vector<std::string> keys = replies::ReadKeyList(reply);
  if (!reply.starts_with("+")) {
    FUZZ_CHECK(keys.empty());
  } else {
    std::string joined;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      FUZZ_CHECK(keys[i].find('\n') == std::string::npos);
      if (i > 0) joined.push_back('\n');
      joined.append(keys[i]);
    }
    FUZZ_CHECK(joined == text::TrimWhiteSpace(reply.substr(1)));
  }
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The readers see decoded reply texts; the raw bytes must not hurt them either.
  corvane::fuzz::CheckReply(bytes);
  corvane::fuzz::CheckReply(corvane::text::DecodeUtf8(bytes));
  return 0;
}
