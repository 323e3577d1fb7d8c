#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/key_reader.h"
#include "shell/line_buffer.h"
#include "shell/line_history.h"

namespace corvane::shell {

// What the keys do to the line: moves, edits, the history (Up and Down, Ctrl-P and Ctrl-N) and
// its incremental search (Ctrl-R). A key with no meaning here leaves the line as it is. Knows
// nothing of the terminal: it is told keys and shows a prompt and a line.
class LineEditor {
 public:
  enum class Outcome { kEditing, kAccepted, kEndOfInput, kClearScreen };

  // A new, empty line after this prompt.
  void Start(std::u32string_view prompt);
  Outcome Handle(const Key& key);
  // The line as accepted, now the newest in the history.
  std::string Accept();

  // What is shown: the prompt (the search's while searching) and the line.
  std::u32string Prompt() const;
  const LineBuffer& Line() const { return line_; }
  void MarkDrawn() { line_.MarkDrawn(); }

 private:
  Outcome HandleEditing(const Key& key);
  Outcome HandleControl(char32_t code, bool alt);
  void HandleAlt(char32_t code);
  void HandleSequence(const Key& key);
  // Whether the search took the key; a key it does not take ends the search first.
  bool HandleSearching(const Key& key, Outcome& outcome);
  void Recall(std::size_t index);
  void Search(std::size_t before);

  std::u32string prompt_;
  LineBuffer line_;
  LineHistory history_;
  std::size_t historyIndex_ = 0;  // the history's size: the new line
  std::u32string draft_;          // the new line, while an older one is shown
  bool quoteNext_ = false;        // Ctrl-V: the next key goes into the line as it is

  bool searching_ = false;
  bool searchFailed_ = false;
  std::u32string query_;
  std::size_t matchIndex_ = 0;
  bool matched_ = false;
  std::u32string savedText_;
  std::size_t savedCursor_ = 0;
};

}  // namespace corvane::shell
