#include "shell/line_history.h"

#include <algorithm>

namespace corvane::shell {
namespace {

constexpr std::size_t kMostLines = 1000;

}  // namespace

void LineHistory::Add(std::u32string_view line) {
  if (line.empty()) return;
  lines_.emplace_back(line);
  if (lines_.size() > kMostLines) lines_.pop_front();
}

std::optional<LineHistory::Match> LineHistory::SearchBackward(std::u32string_view text,
                                                              std::size_t before) const {
  for (std::size_t index = std::min(before, lines_.size()); index-- > 0;) {
    if (const std::size_t at = lines_[index].find(text); at != std::u32string::npos) {
      return Match{index, at};
    }
  }
  return std::nullopt;
}

}  // namespace corvane::shell
