#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The waiting request lines, oldest first, kept as the batch text they will go out as: each
// line followed by CR LF. Lines join one at a time, whole or not at all, and leave all at once.
class CommandQueue {
 public:
  struct Batch {
    std::string text;
    std::uint64_t owedReplies = 0;  // its lines that hold a word
  };

  // Appends the request line of command and arguments; on any failure the queue is as it was.
  void Append(std::string_view command, std::span<const std::string_view> arguments);
  std::int32_t Lines() const noexcept { return lines_; }

  // Hands every waiting line over and leaves the queue empty, before the batch is sent, so that
  // a failed batch is never sent again. A hand-off, not a scope guard that empties the queue
  // after the exchange: g++ 12 deleted that guard's store on the exception path (-O2 and up).
  Batch TakeAll() noexcept;
  // Takes back the room of a sent batch for the next one, unless a huge batch took it.
  void Recycle(std::string&& text) noexcept;

 private:
  std::string text_;
  std::int32_t lines_ = 0;
  std::uint64_t owedReplies_ = 0;
};

}  // namespace corvane
