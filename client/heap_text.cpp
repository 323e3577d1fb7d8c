#include "client/heap_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace corvane {

HeapText::~HeapText() {
  std::free(data_);
}

HeapText::HeapText(HeapText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

HeapText& HeapText::operator=(HeapText&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void HeapText::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // One more byte for the NUL would wrap this size to 0.
  if (capacity == static_cast<std::size_t>(-1)) throw std::bad_alloc();
  // realloc moves a large block by remapping its pages, not by copying them.
  auto* grown = static_cast<char*>(std::realloc(data_, capacity + 1));
  // A failed realloc leaves the old block valid, and data_ still owns it.
  if (grown == nullptr) throw std::bad_alloc();
  data_ = grown;
  capacity_ = capacity;
}

void HeapText::append(const char* bytes, std::size_t count) {
  // Doubling keeps many small appends linear: a full block of 100 asked for 1 more grows to 200.
  if (count > capacity_ - size_) reserve(std::max(size_ + count, 2 * capacity_));
  if (count > 0) std::memcpy(data_ + size_, bytes, count);
  size_ += count;
}

void HeapText::resize(std::size_t size) {
  reserve(size);
  size_ = size;
}

char* HeapText::Release() && {
  if (data_ == nullptr) {
    data_ = static_cast<char*>(std::malloc(1));
    if (data_ == nullptr) throw std::bad_alloc();
  }
  data_[size_] = '\0';
  if (capacity_ > size_) {
    // The caller holds the text for as long as it likes: hand out no room beyond it. A large
    // block shrinks where it stands; should realloc refuse, the larger block serves as well.
    if (auto* exact = static_cast<char*>(std::realloc(data_, size_ + 1))) data_ = exact;
  }
  size_ = capacity_ = 0;
  return std::exchange(data_, nullptr);
}

}  // namespace corvane
