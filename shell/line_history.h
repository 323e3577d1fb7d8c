#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

// The lines entered, oldest first, in memory only; the oldest go once there are too many.
class LineHistory {
 public:
  void Add(std::u32string_view line);
  std::size_t Size() const { return lines_.size(); }
  const std::u32string& At(std::size_t index) const { return lines_[index]; }

  // A match of the search text: the line's index and where in it the text begins.
  struct Match {
    std::size_t index;
    std::size_t position;
  };
  // The newest line before index `before` that holds the text.
  std::optional<Match> SearchBackward(std::u32string_view text, std::size_t before) const;

 private:
  std::deque<std::u32string> lines_;
};

}  // namespace corvane::shell
