#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/reply_scanner.h"

namespace corvane {

// Gathers the bytes of the replies owed into the reply text, one received chunk at a time. Each
// chunk is checked for UTF-8 while it is still in cache and appended once; room for a bulk
// string is reserved when its length is announced, so a large value is neither regrown nor
// copied again. Only text after the first ill-formed byte is decoded, in place, at the end.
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
  void ReserveAnnounced();

  ReplyScanner scanner_;
  Text reply_;
  std::size_t checked_ = 0;  // reply_[0, checked_) is well-formed UTF-8 and ends a character
  bool illFormed_ = false;   // past checked_, something is ill-formed
};

}  // namespace corvane
