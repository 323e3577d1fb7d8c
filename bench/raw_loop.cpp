/*
 * Sends bytes over one blocking loopback connection and receives the replies, as a baseline to
 * time a client against. The line readers share one loop that counts line feeds, while ReceiveBulk
 * parses an announced length and fills a block of that size. Both go through the same buffer, so
 * calls on one object must not overlap, and a failed or closed socket surfaces as
 * std::runtime_error.
 */
#include "bench/raw_loop.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace corvane::bench {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Room for any bulk header; what arrives after it is the value's first bytes.
constexpr std::size_t kHeaderRead = 64;

}  // namespace

RawLoop::RawLoop(std::uint16_t port)
    : fd_(testing::ConnectTcp("127.0.0.1", port)), buffer_(new char[kBufferSize]) {}

void RawLoop::Write(std::string_view bytes) {
  if (!testing::SendAll(fd_.Get(), bytes)) throw std::runtime_error("raw write failed");
}

std::size_t RawLoop::ReadLines(std::size_t lines) {
  return Read(lines, nullptr);
}

std::size_t RawLoop::ReadLinesKeeping(std::size_t lines, std::string& kept) {
  return Read(lines, &kept);
}

// A null kept means count only. Whatever follows the last wanted line feed in the same read is
// counted in total and then dropped, so the caller must ask for all the lines it is owed.
std::size_t RawLoop::Read(std::size_t lines, std::string* kept) {
  std::size_t total = 0;
  while (lines > 0) {
    long n = testing::RecvSome(fd_.Get(), buffer_.get(), kBufferSize);
    if (n <= 0) throw std::runtime_error("raw read: server closed or failed");
    total += static_cast<std::size_t>(n);
    if (kept != nullptr) kept->append(buffer_.get(), static_cast<std::size_t>(n));
    const char* p = buffer_.get();
    const char* end = p + n;
    while (lines > 0 && p < end) {
      const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      if (lf == nullptr) break;
      --lines;
      p = static_cast<const char*>(lf) + 1;
    }
  }
  return total;
}

std::unique_ptr<char[]> RawLoop::ReceiveBulk(std::size_t& size) {
  char* header = buffer_.get();
  std::size_t have = 0;
  const char* lf = nullptr;
  while (lf == nullptr) {
    if (have == kHeaderRead) throw std::runtime_error("raw read: bulk header too long");
    long n = testing::RecvSome(fd_.Get(), header + have, kHeaderRead - have);
    if (n <= 0) throw std::runtime_error("raw read: server closed or failed");
    have += static_cast<std::size_t>(n);
    lf = static_cast<const char*>(std::memchr(header, '\n', have));
  }
  std::size_t length = 0;
  // For "$5" CR LF, parsing starts at the 5 and must stop exactly one byte before the line feed,
  // which leaves room for the CR alone.
  auto parsed = std::from_chars(header + 1, lf, length);
  if (header[0] != '$' || parsed.ec != std::errc() || parsed.ptr + 1 != lf) {
    throw std::runtime_error("raw read: not a bulk reply");
  }
  size = length + 2;
  std::unique_ptr<char[]> block(new char[size]);
  // With "$5" CR LF "hello" CR LF read at once, have is 11 and the header 4, so early is 7, the
  // whole of size, and the loop below never runs.
  const std::size_t early = std::min(have - static_cast<std::size_t>(lf + 1 - header), size);
  std::memcpy(block.get(), lf + 1, early);
  for (std::size_t got = early; got < size;) {
    long n = testing::RecvSome(fd_.Get(), block.get() + got, size - got);
    if (n <= 0) throw std::runtime_error("raw read: server closed or failed");
    got += static_cast<std::size_t>(n);
  }
  return block;
}

}  // namespace corvane::bench
