#include "client/command_queue.h"

#include <cstddef>
#include <utility>

#include "client/request.h"
#include "client/word_separators.h"

namespace corvane {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Room that an emptied queue keeps: ordinary batches fit, a huge one's room is given back.
constexpr std::size_t kKeptRoom = std::size_t{1} << 20;

}  // namespace

void CommandQueue::Append(std::string_view command, std::span<const std::string_view> arguments) {
  const std::size_t start = text_.size();
  request::AppendRequestLine(text_, command, arguments, request::LineEnd::kWith);
  const std::size_t lineSize = text_.size() - start - kLineEnd.size();
  if (request::HasWord(std::string_view(text_).substr(start, lineSize))) ++owedReplies_;
  ++lines_;
}

CommandQueue::Batch CommandQueue::TakeAll() noexcept {
  Batch batch{std::move(text_), owedReplies_};
  text_.clear();
  lines_ = 0;
  owedReplies_ = 0;
  return batch;
}

void CommandQueue::Recycle(std::string&& text) noexcept {
  if (text.capacity() > kKeptRoom || !text_.empty()) return;
  text.clear();
  text_.swap(text);
}

}  // namespace corvane
