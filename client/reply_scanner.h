#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane {

// Tells, incrementally, when the bytes received so far hold a number of complete replies.
// The caller appends received bytes to one growing buffer and passes the whole buffer to Feed
// each time; the scanner resumes where it stopped, so gathering a reply costs time linear in
// its size. Nested arrays need no recursion: an array header of n elements simply owes n more.
class ReplyScanner {
 public:
  explicit ReplyScanner(std::uint64_t replies) : owed_(replies) {}

  // Scans buffer from where the last call stopped. Returns true once every reply owed is whole.
  // Throws CorvaneError for a bulk length or array count that does not fit in 64 signed bits.
  bool Feed(std::string_view buffer);

  // The bytes a bulk string being received has announced and not yet delivered (its CR LF
  // included); 0 outside one.
  std::uint64_t AnnouncedBytesLeft() const noexcept { return inBulk_ ? bulkLeft_ : 0; }

 private:
  std::uint64_t owed_ = 0;
  std::size_t pos_ = 0;         // start of the line being scanned, or of bulk data
  std::size_t searchFrom_ = 0;  // where the search for this line's CR LF resumes
  std::uint64_t bulkLeft_ = 0;  // bytes of bulk data (and its CR LF) still to skip
  bool inBulk_ = false;
};

}  // namespace corvane
