#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::shell {

// Draws a prompt and the line after it on a terminal, over as many rows as it takes, from the
// column where the prompt begins. Each call answers the output that brings the screen up to
// date; appending at the end of the line writes only what was appended. A character takes the
// columns DisplayWidth gives it; a control character shows as ^ and a letter, a tab as blanks to
// the next multiple of 8.
class ScreenRenderer {
 public:
  // Where the cursor is on the screen, relative to the row the prompt begins on.
  struct Position {
    std::size_t row = 0;
    std::size_t column = 0;
    bool operator==(const Position&) const = default;
  };

  // A line begins at this column of a screen this wide, with nothing of it drawn yet.
  void Begin(std::size_t startColumn, std::size_t width);
  // Shows prompt and text, the cursor before text[cursor]; text[changedFrom] is the first
  // character that may differ from what was drawn before.
  std::string Draw(std::u32string_view prompt, std::u32string_view text, std::size_t cursor,
                   std::size_t changedFrom);
  // The screen is this wide now: clears what was drawn, from the row the prompt begins on, so
  // that the next Draw draws all of it again.
  std::string Resize(std::size_t width);
  // The cursor to the end of the line.
  std::string MoveToEnd();
  // The cursor to the end of the line, then to the start of the row below.
  std::string Finish();

 private:
  struct Cell {
    std::string bytes;
    std::size_t width = 0;
  };
  Cell CellOf(char32_t character, std::size_t column) const;
  // Where the character goes when written at `at`, and `at` moved past it; appends its bytes
  // to out unless out is null.
  Position Place(Position& at, char32_t character, std::string* out, bool& pending) const;
  Position Walk(Position at, std::u32string_view characters, std::string* out) const;
  // Where the output after the prompt drawn and text[0, count) ends.
  Position After(std::u32string_view text, std::size_t count) const;
  // Where the cursor before text[count] goes, after the prompt drawn.
  Position Locate(std::u32string_view text, std::size_t count) const;
  void MoveTo(Position target, std::string& out);

  std::size_t width_ = 80;
  std::size_t startColumn_ = 0;
  bool drawn_ = false;
  std::u32string prompt_;
  std::size_t drawnLength_ = 0;
  Position end_;
  Position cursor_;
};

}  // namespace corvane::shell
