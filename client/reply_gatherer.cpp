#include "client/reply_gatherer.h"

#include <algorithm>

#include "client/heap_text.h"
#include "client/text.h"

namespace corvane {
namespace {

// An announced bulk string of up to this size gets all its room at once, so the common large
// value is neither regrown nor copied. No length reserves more before its bytes arrive.
constexpr std::size_t kWholeAtOnce = std::size_t{40} << 20;
// A longer one gets this much up front, and its room then grows with the bytes that really
// arrive: a hostile length costs nothing beyond it until the bytes are sent.
constexpr std::size_t kFirstStep = std::size_t{4} << 20;

// Room toward an announced end: all of it once the grown room would be half of it. So the whole
// is taken only once about a quarter of it has arrived, and a growing std::string copies at
// most that quarter on its last step: its peak stays at the text's size.
std::size_t TowardEnd(std::size_t room, std::size_t end) {
  return room >= end / 2 ? end : room;
}

}  // namespace

template <typename Text>
bool ReplyGatherer<Text>::Take(std::string_view chunk) {
  if (chunk.size() > reply_.capacity() - reply_.size()) Grow(chunk.size());
  reply_.append(chunk.data(), chunk.size());
  if (!illFormed_) {
    // A character split by the end of the chunk is checked with the next one.
    std::string_view unchecked(reply_.data() + checked_, reply_.size() - checked_);
    const std::size_t whole = text::CompleteCharactersLength(unchecked);
    if (text::IsWellFormedUtf8(unchecked.substr(0, whole))) {
      checked_ += whole;
    } else {
      illFormed_ = true;
    }
  }
  const bool complete = scanner_.Feed(std::string_view(reply_.data(), reply_.size()));
  if (!complete) ReserveAnnounced();
  return complete;
}

template <typename Text>
std::size_t ReplyGatherer<Text>::AnnouncedEnd() const {
  // No block comes near this; capping keeps the sums below from wrapping.
  constexpr std::uint64_t kBeyondAnyBlock = std::uint64_t{1} << 60;
  const std::uint64_t left = std::min(scanner_.AnnouncedBytesLeft(), kBeyondAnyBlock);
  if (left == 0) return 0;
  const std::size_t end = reply_.size() + static_cast<std::size_t>(left);
  // A few ill-formed bytes grow the text when decoded: the spare pages stay untouched until then.
  return end + end / 64 + 64;
}

template <typename Text>
void ReplyGatherer<Text>::ReserveAnnounced() {
  const std::size_t end = AnnouncedEnd();
  // The end of a bulk string stays where it is while its bytes arrive: room up front once.
  if (end == 0 || end == reservedEnd_) return;
  reservedEnd_ = end;
  const std::size_t room = end - reply_.size() <= kWholeAtOnce ? end : reply_.size() + kFirstStep;
  if (room > reply_.capacity()) reply_.reserve(room);
}

template <typename Text>
void ReplyGatherer<Text>::Grow(std::size_t incoming) {
  const std::size_t needed = reply_.size() + incoming;
  std::size_t room = 2 * reply_.capacity();
  if (const std::size_t end = AnnouncedEnd(); end != 0) room = TowardEnd(room, end);
  reply_.reserve(std::max(needed, room));
}

template <typename Text>
Text ReplyGatherer<Text>::Finish() && {
  if (checked_ < reply_.size()) {
    const std::size_t rawSize = reply_.size() - checked_;
    const std::size_t decodedSize =
        text::DecodedUtf8Size(std::string_view(reply_.data() + checked_, rawSize));
    reply_.resize(checked_ + decodedSize);
    text::DecodeUtf8InPlace(reply_.data() + checked_, rawSize, decodedSize);
  }
  return std::move(reply_);
}

template class ReplyGatherer<std::string>;
template class ReplyGatherer<HeapText>;

}  // namespace corvane
