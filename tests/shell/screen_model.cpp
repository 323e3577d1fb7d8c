/*
 * Turns terminal output bytes into a grid of cells and a cursor that tests can compare with
 * expected text. Feed joins new bytes to what an earlier call left unfinished, handles control
 * bytes itself, and passes characters to Print and cursor or erase sequences to Sequence. Print
 * and the newline case share LineFeed, which scrolls at the bottom row. Row and Rows read the
 * cells back as text. A row filled to its end is marked by pendingWrap_, so the cursor column
 * itself stays inside the grid.
 */
#include "tests/shell/screen_model.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace corvane::testing {
namespace {

constexpr std::size_t kTabStop = 8;

// Marks are tested before width because some, such as U+3099, are also classed as wide and must
// still take no cell of their own.
int CellsOf(char32_t character) {
  const auto c = static_cast<UChar32>(character);
  const auto type = u_charType(c);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// The append macro checks neither bounds nor the code point, so the caller must pass a valid one;
// Feed turns ill-formed input into U+FFFD first.
std::string Utf8(char32_t character) {
  std::uint8_t bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(character));
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

// The numbers of a sequence's parameters; an empty or absent one is 0.
std::vector<std::size_t> Numbers(std::string_view parameters) {
  // Holds at least one entry on return, which Sequence needs for numbers[0]. "12;5" gives 12 and
  // 5, and "5;" gives 5 and 0. A part that is no number or overflows leaves value at 0.
  std::vector<std::size_t> numbers;
  for (;;) {
    const std::string_view part = parameters.substr(0, parameters.find(';'));
    std::size_t value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    numbers.push_back(value);
    if (part.size() == parameters.size()) return numbers;
    parameters.remove_prefix(part.size() + 1);
  }
}

}  // namespace

// Both sizes must be at least 1: the cursor always has a cell, and columns_ - 1 is unsigned.
ScreenModel::ScreenModel(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<std::string>(columns, " ")) {}

void ScreenModel::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t i = 0;
  while (i < pending_.size()) {
    const auto byte = static_cast<unsigned char>(pending_[i]);
    if (byte == 0x1B) {
      if (i + 1 >= pending_.size()) break;
      if (pending_[i + 1] != '[') {
        unknown_.push_back(pending_.substr(i, 2));
        i += 2;
        continue;
      }
      std::size_t end = i + 2;
      while (end < pending_.size() && (pending_[end] < 0x40 || pending_[end] > 0x7E)) ++end;
      if (end == pending_.size()) break;
      const std::string_view whole(pending_.data() + i, end + 1 - i);
      // Drops ESC, [ and the final byte: the seven bytes of ESC [12;5H leave "12;5".
      const std::string_view parameters = whole.substr(2, whole.size() - 3);
      // A private sequence such as ESC [?25l begins with a byte outside this range and must not be
      // taken for a plain one.
      if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) {
        unknown_.emplace_back(whole);
      } else {
        Sequence(parameters, pending_[end]);
      }
      i = end + 1;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      switch (byte) {
        case '\r':
          column_ = 0;
          pendingWrap_ = false;
          break;
        case '\n':
          LineFeed();
          break;
        case '\b':
          if (column_ > 0 && !pendingWrap_) --column_;
          pendingWrap_ = false;
          break;
        case '\a':
          ++bells_;
          break;
        case '\t':
          // Moves to the next multiple of 8 without touching cells: from column 3 to 8, and on a
          // ten-column screen from 8 to 9, the last.
          column_ = std::min(columns_ - 1, (column_ / kTabStop + 1) * kTabStop);
          pendingWrap_ = false;
          break;
        default:
          unknown_.push_back(std::string(1, static_cast<char>(byte)));
          break;
      }
      ++i;
      continue;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(pending_.data());
    const auto length = static_cast<std::int32_t>(pending_.size());
    auto at = static_cast<std::int32_t>(i);
    // A lead byte whose sequence has not all arrived waits for the rest.
    if (byte >= 0xC0 &&
        i + 1 + static_cast<std::size_t>(U8_COUNT_TRAIL_BYTES(byte)) > pending_.size())
      break;
    UChar32 c = 0;
    U8_NEXT_OR_FFFD(data, at, length, c);
    Print(static_cast<char32_t>(c));
    i = static_cast<std::size_t>(at);
  }
  // Only what was consumed goes; a cut-off tail stays at the front for the next call.
  pending_.erase(0, i);
}

void ScreenModel::Print(char32_t character) {
  const int cells = CellsOf(character);
  if (cells == 0) {
    // Joins the character before the cursor.
    std::size_t column = pendingWrap_ ? column_ : column_ - (column_ > 0 ? 1 : 0);
    // An empty cell is the right half of a wide character, whose text is one cell to the left.
    if (cells_[row_][column].empty() && column > 0) --column;
    cells_[row_][column] += Utf8(character);
    return;
  }
  const auto width = static_cast<std::size_t>(cells);
  // A wide character at column 9 of 10 needs 11 columns, so it moves down whole.
  if (pendingWrap_ || column_ + width > columns_) {
    column_ = 0;
    LineFeed();
  }
  cells_[row_][column_] = Utf8(character);
  if (width == 2) cells_[row_][column_ + 1] = "";
  column_ += width;
  if (column_ >= columns_) {
    column_ = columns_ - 1;
    pendingWrap_ = true;
  }
}

void ScreenModel::LineFeed() {
  pendingWrap_ = false;
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_, " ");
}

void ScreenModel::EraseCells(std::size_t row, std::size_t from, std::size_t to) {
  for (std::size_t column = from; column < std::min(to, columns_); ++column) {
    cells_[row][column].assign(1, ' ');
  }
}

void ScreenModel::Sequence(std::string_view parameters, char final) {
  const std::vector<std::size_t> numbers = Numbers(parameters);
  // Counts and positions treat 0 or a missing number as 1. K and J read numbers[0] instead,
  // because 0 is a mode of its own there.
  const std::size_t n = std::max<std::size_t>(numbers[0], 1);
  pendingWrap_ = false;
  switch (final) {
    case 'A':
      // Limiting the step to row_ keeps the unsigned subtraction from wrapping below 0.
      row_ -= std::min(row_, n);
      break;
    case 'B':
      row_ = std::min(rows_ - 1, row_ + n);
      break;
    case 'C':
      column_ = std::min(columns_ - 1, column_ + n);
      break;
    case 'D':
      column_ -= std::min(column_, n);
      break;
    case 'G':
      column_ = std::min(columns_, n) - 1;
      break;
    case 'H':
      row_ = std::min(rows_, n) - 1;
      column_ =
          std::min(columns_, std::max<std::size_t>(numbers.size() > 1 ? numbers[1] : 1, 1)) - 1;
      break;
    case 'K':
      if (numbers[0] == 0) EraseCells(row_, column_, columns_);
      if (numbers[0] == 1) EraseCells(row_, 0, column_ + 1);
      if (numbers[0] == 2) EraseCells(row_, 0, columns_);
      break;
    case 'J':
      if (numbers[0] == 0) {
        EraseCells(row_, column_, columns_);
        for (std::size_t row = row_ + 1; row < rows_; ++row) EraseCells(row, 0, columns_);
      } else if (numbers[0] == 1) {
        for (std::size_t row = 0; row < row_; ++row) EraseCells(row, 0, columns_);
        EraseCells(row_, 0, column_ + 1);
      } else {
        for (std::size_t row = 0; row < rows_; ++row) EraseCells(row, 0, columns_);
      }
      break;
    case 'm':
      break;  // colours and attributes: not drawn
    default:
      unknown_.push_back("\x1b[" + std::string(parameters) + final);
      break;
  }
}

void ScreenModel::Resize(std::size_t rows, std::size_t columns) {
  for (auto& row : cells_) row.resize(columns, " ");
  // Rows that no longer fit go from the top, as they scroll off.
  while (cells_.size() > rows) {
    cells_.erase(cells_.begin());
    // The cursor follows its text up: shrinking from 10 rows to 6 takes it from row 7 to row 3.
    if (row_ > 0) --row_;
  }
  while (cells_.size() < rows) cells_.emplace_back(columns, " ");
  rows_ = rows;
  columns_ = columns;
  column_ = std::min(column_, columns - 1);
  pendingWrap_ = false;
}

std::string ScreenModel::Row(std::size_t row) const {
  std::string text;
  for (const std::string& cell : cells_[row]) text += cell;
  // For an all-blank row the search gives npos, and npos + 1 is 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> ScreenModel::Rows() const {
  std::vector<std::string> rows;
  for (std::size_t row = 0; row < rows_; ++row) rows.push_back(Row(row));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

}  // namespace corvane::testing
