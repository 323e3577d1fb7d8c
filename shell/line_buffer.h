#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::shell {

// The line being edited, as characters, with the cursor between two of them (0: before the
// first) and the text last cut, for pasting back. Words for the moves are runs of letters and
// digits; Ctrl-W's word is a run of anything but white space.
class LineBuffer {
 public:
  const std::u32string& Text() const { return text_; }
  std::size_t Cursor() const { return cursor_; }
  std::string Utf8() const;

  // An empty line, for the next one; what was cut stays, to be pasted there.
  void Clear();
  // Replaces the whole line; the cursor goes to its end.
  void Assign(std::u32string_view text);
  void Insert(std::u32string_view text);

  void MoveLeft();
  void MoveRight();
  void MoveHome() { MoveTo(0); }
  void MoveEnd() { MoveTo(text_.size()); }
  void MoveWordLeft();
  void MoveWordRight();
  void MoveTo(std::size_t position);

  void DeleteBackward();
  void DeleteForward();
  void KillToEnd();
  void KillToStart();
  void KillWordBackward();
  void KillWordForward();
  void KillBlankSeparatedWordBackward();
  void Yank();
  // Swaps the characters before and at the cursor and moves past them; at the end of the line,
  // the last two.
  void Transpose();

  // The first character that may differ from the text when MarkDrawn was last called (the
  // text's length when nothing changed).
  std::size_t ChangedFrom() const { return changedFrom_; }
  void MarkDrawn() { changedFrom_ = text_.size(); }

 private:
  std::size_t WordStartBefore(std::size_t position) const;
  std::size_t WordEndAfter(std::size_t position) const;
  void Erase(std::size_t from, std::size_t to, bool keep);
  void Changed(std::size_t from);

  std::u32string text_;
  std::size_t cursor_ = 0;
  std::u32string killed_;
  std::size_t changedFrom_ = 0;
};

}  // namespace corvane::shell
