#include "bench/raw_loop.h"

#include <cstring>
#include <stdexcept>

namespace corvane::bench {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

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

}  // namespace corvane::bench
