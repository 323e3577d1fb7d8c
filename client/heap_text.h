#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// A text in one block from malloc, for callers that hand it on to C code, which releases it with
// free(): a large reply reaches such a caller without another copy. Not NUL-terminated until
// released.
class HeapText {
 public:
  HeapText() = default;
  explicit HeapText(std::string_view text) { append(text.data(), text.size()); }
  ~HeapText();
  HeapText(HeapText&& other) noexcept;
  HeapText& operator=(HeapText&& other) noexcept;

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  char* data() noexcept { return data_; }
  const char* data() const noexcept { return data_; }

  // These throw std::bad_alloc when malloc refuses, and leave the text as it was.
  void reserve(std::size_t capacity);
  void append(const char* bytes, std::size_t count);
  // Bytes added by growing are unspecified.
  void resize(std::size_t size);

  // The block of exactly the text and a NUL after it (a one-byte block for the empty text); the
  // caller owns it from then on, and this text is empty.
  char* Release() &&;

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // the block holds one byte more, for the NUL
};

}  // namespace corvane
