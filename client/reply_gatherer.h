#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/reply_scanner.h"

namespace corvane {

// Gathers the bytes of the replies owed into the reply text, one received chunk at a time. Each
// chunk is checked for UTF-8 while it is still in cache and appended once; room for a bulk
// string is reserved when its length is announced, all of it for a value of moderate size, so
// that one is neither regrown nor copied again, and a modest part up front for a larger one.
// Only text after the first ill-formed byte is decoded, in place, at the end.
// Text is std::string or HeapText.
template <typename Text = std::string>
class ReplyGatherer {
 public:
  explicit ReplyGatherer(std::uint64_t replies) : scanner_(replies) {}

  // Appends one chunk as received; true once every reply owed is whole.
  bool Take(std::string_view chunk);
  // The reply text: the bytes taken, decoded as UTF-8.
  Text Finish() &&;

 private:
  // Where the bulk string being received ends, with room to decode it; 0 outside one.
  std::size_t AnnouncedEnd() const;
  // Room up front for a length just announced.
  void ReserveAnnounced();
  // Room for `incoming` more bytes: twice as much, or toward the announced end.
  void Grow(std::size_t incoming);

  ReplyScanner scanner_;
  Text reply_;
  std::size_t reservedEnd_ = 0;  // the announced end that room was reserved for
  std::size_t checked_ = 0;      // reply_[0, checked_) is well-formed UTF-8 and ends a character
  bool illFormed_ = false;       // past checked_, something is ill-formed
};

}  // namespace corvane
