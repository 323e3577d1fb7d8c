#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads a fuzzer's input as a sequence of small decisions and length-prefixed pieces. Running
// out of bytes is not an error: every read then answers zero or the empty piece.
namespace corvane::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : data_(reinterpret_cast<const char*>(data)), size_(size) {}

  bool Empty() const noexcept { return size_ == 0; }

  std::uint8_t Byte() noexcept {
    if (size_ == 0) return 0;
    --size_;
    return static_cast<std::uint8_t>(*data_++);
  }

  // A piece whose length is the next byte (at most what is left).
  std::string_view Piece() noexcept { return Take(Byte()); }

  std::string_view Take(std::size_t length) noexcept {
    if (length > size_) length = size_;
    std::string_view piece(data_, length);
    data_ += length;
    size_ -= length;
    return piece;
  }

  std::string_view Rest() noexcept { return Take(size_); }

 private:
  const char* data_;
  std::size_t size_;
};

}  // namespace corvane::fuzz

// Every target aborts through this on a broken property, so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                \
  do {                                                                       \
    if (!(condition)) ::corvane::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (false)

namespace corvane::fuzz {
[[noreturn]] void Fail(const char* condition, const char* file, int line);
}  // namespace corvane::fuzz
