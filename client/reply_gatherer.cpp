#include "client/reply_gatherer.h"

#include <algorithm>

#include "client/heap_text.h"
#include "client/text.h"

namespace corvane {
namespace {

// Trusted to reserve room at once; a larger announcement gets room as its bytes arrive, so a
// hostile length costs nothing until the bytes are really sent.
constexpr std::uint64_t kLargestReservation = std::uint64_t{1} << 30;

}  // namespace

template <typename Text>
bool ReplyGatherer<Text>::Take(std::string_view chunk) {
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
void ReplyGatherer<Text>::ReserveAnnounced() {
  const std::uint64_t announced = scanner_.AnnouncedBytesLeft();
  if (announced == 0 || announced > kLargestReservation) return;
  const std::size_t needed = reply_.size() + static_cast<std::size_t>(announced);
  if (needed <= reply_.capacity()) return;
  // A few ill-formed bytes grow the text when decoded: the spare pages stay untouched until then.
  reply_.reserve(std::max(needed + needed / 64 + 64, 2 * reply_.capacity()));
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
