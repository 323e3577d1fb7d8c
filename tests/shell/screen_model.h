#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

// A terminal screen as an xterm-like terminal draws it from the output bytes: UTF-8 text in
// cells (East Asian wide and fullwidth characters take two, marks and format characters none),
// CR, LF (scrolling at the bottom), BS, BEL, TAB, autowrap with the cursor held at the last
// column until the next character, cursor moves (ESC [ n A/B/C/D/G, ESC [ r;c H), erase in line
// and in display (ESC [ n K/J). A resize keeps the cells that still fit, as xterm does. Any other
// sequence is noted, not drawn.
class ScreenModel {
 public:
  ScreenModel(std::size_t rows, std::size_t columns);

  // Bytes may stop anywhere; a character or sequence cut short goes on with the next.
  void Feed(std::string_view bytes);
  void Resize(std::size_t rows, std::size_t columns);

  // The row's text without the blanks at its end.
  std::string Row(std::size_t row) const;
  // Every row, the empty ones at the bottom left out.
  std::vector<std::string> Rows() const;
  std::size_t CursorRow() const { return row_; }
  std::size_t CursorColumn() const { return column_; }
  std::size_t Bells() const { return bells_; }
  // The sequences met that the model does not draw.
  const std::vector<std::string>& Unknown() const { return unknown_; }

 private:
  void Print(char32_t character);
  void LineFeed();
  void Sequence(std::string_view parameters, char final);
  void EraseCells(std::size_t row, std::size_t from, std::size_t to);

  std::size_t rows_;
  std::size_t columns_;
  // Each cell holds its character's UTF-8 (with any marks after it), " " when blank, and ""
  // when it is the right half of a wide character.
  std::vector<std::vector<std::string>> cells_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pendingWrap_ = false;
  std::size_t bells_ = 0;
  std::vector<std::string> unknown_;
  std::string pending_;  // bytes of a character or sequence cut short
};

}  // namespace corvane::testing
