// The incremental reply scan, differentially: the server's bytes for a few commands in a row,
// delivered whole, one byte per read and in random pieces, must end each command's reply at
// the same byte, the one a plain from-scratch reading of the reply forms gives, and so yield
// the same reply texts; a length or count beyond 64 signed bits must be refused.
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/errors.h"
#include "client/reply_scanner.h"
#include "client/text.h"
#include "tests/fuzz/fuzz_input.h"

namespace corvane::fuzz {
namespace {

constexpr std::size_t kNever = std::string_view::npos;
constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;

// "-"? digits, as a signed count; nullopt for anything else. A number beyond 64 signed bits
// makes the reply ill-formed.
struct Count {
  std::optional<std::int64_t> value;
  bool outOfRange = false;
};

Count Decimal(std::string_view text) {
  if (text.starts_with("-") ? text.size() == 1 : text.empty()) return {};
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (stop != end) return {};
  if (error == std::errc::result_out_of_range) return {std::nullopt, true};
  return {value};
}

// Where the replies owed from pos end, reading the forms one line at a time; kNever if the
// bytes end first. illFormed: they end instead at the line whose length or count is out of range.
std::size_t ReferenceEnd(std::string_view bytes, std::size_t pos, std::uint64_t owed,
                         bool& illFormed) {
  illFormed = false;
  while (owed > 0) {
    std::size_t lineEnd = bytes.find("\r\n", pos);
    if (lineEnd == kNever) return kNever;
    std::string_view line = bytes.substr(pos, lineEnd - pos);
    pos = lineEnd + 2;
    --owed;
    if (line.empty() || (line[0] != '$' && line[0] != '*')) continue;
    const Count n = Decimal(line.substr(1));
    if (n.outOfRange) {
      illFormed = true;
      return pos;
    }
    if (!n.value || *n.value < 0) continue;
    auto count = static_cast<std::uint64_t>(*n.value);
    if (line[0] == '*') {
      owed = owed + count > kHuge ? kHuge : owed + count;
    } else if (bytes.size() - pos < count + 2) {
      return kNever;
    } else {
      pos += static_cast<std::size_t>(count) + 2;
    }
  }
  return pos;
}

// What the client does with the reads of one command: the first read alone when it already
// holds every reply, else every read appended until the scan says the replies are whole.
// complete tells whether the scan said so, and after which read.
std::string Gather(std::uint64_t owed, const std::vector<std::string_view>& reads,
                   std::size_t& completeAfter) {
  completeAfter = kNever;
  if (reads.empty()) return {};
  ReplyScanner scanner(owed);
  if (scanner.Feed(reads[0])) {
    completeAfter = 0;
    return text::DecodeUtf8(reads[0]);
  }
  std::string gathered(reads[0]);
  for (std::size_t i = 1; i < reads.size(); ++i) {
    gathered.append(reads[i]);
    if (scanner.Feed(gathered)) {
      FUZZ_CHECK(scanner.Feed(gathered));  // once whole, the replies stay whole
      completeAfter = i;
      break;
    }
  }
  return text::DecodeUtf8(gathered);
}

enum class Chunking { Whole, ByteByByte, Random };

std::vector<std::string_view> Split(std::string_view bytes, Chunking how, std::uint32_t& seed) {
  std::vector<std::string_view> reads;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t length = bytes.size() - at;
    if (how == Chunking::ByteByByte) {
      length = 1;
    } else if (how == Chunking::Random) {
      seed = seed * 1103515245u + 12345u;
      length = std::min<std::size_t>(length, 1 + (seed >> 16) % 23);
    }
    reads.push_back(bytes.substr(at, length));
    at += length;
  }
  return reads;
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::fuzz;
  FuzzInput input(data, size);
  std::vector<std::uint64_t> owed(1 + input.Byte() % 4);
  for (auto& n : owed) {
    std::uint8_t b = input.Byte();
    n = b < 250 ? 1 + b % 8 : 1000;  // now and then a whole batch
  }
  const std::uint32_t seedStart = input.Byte();
  const std::string_view stream = input.Rest();

  for (Chunking how : {Chunking::Whole, Chunking::ByteByByte, Chunking::Random}) {
    std::uint32_t seed = seedStart;
    std::size_t start = 0;
    for (std::uint64_t replies : owed) {
      // A server answers a command only after it arrived: one command's bytes never share a
      // read with the next one's.
      bool illFormed = false;
      std::size_t end = ReferenceEnd(stream, start, replies, illFormed);
      std::string_view mine = stream.substr(start, end == kNever ? kNever : end - start);
      std::vector<std::string_view> reads = Split(mine, how, seed);
      std::size_t completeAfter = 0;
      if (illFormed) {
        bool refused = false;
        try {
          Gather(replies, reads, completeAfter);
        } catch (const corvane::CorvaneError&) {
          refused = true;
        }
        FUZZ_CHECK(refused);
        break;  // the client gives the connection up
      }
      std::string text = Gather(replies, reads, completeAfter);
      FUZZ_CHECK(text == corvane::text::DecodeUtf8(mine));
      if (end == kNever) {
        FUZZ_CHECK(completeAfter == kNever);
        break;  // the server closed mid-reply; later commands read nothing
      }
      FUZZ_CHECK(completeAfter == reads.size() - 1);
      start = end;
    }
  }
  return 0;
}
