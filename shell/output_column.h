#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::shell {

// The terminal column that output leaves the cursor in, counted from what was written since the
// last line end: a carriage return or line feed goes back to column 0, a tab to the next multiple
// of 8, control sequences and other control characters take no column.
class OutputColumn {
 public:
  void Advance(std::string_view utf8);
  std::size_t Get() const { return column_; }

 private:
  std::size_t column_ = 0;
  // A control sequence cut by the end of one write goes on in the next.
  enum class Escape { kNone, kStarted, kControlSequence } escape_ = Escape::kNone;
};

}  // namespace corvane::shell
