// The line editor over any terminal input, cut into pieces anywhere: the keys do not depend on
// where the reads end, every line accepted is well-formed UTF-8, and after every key the screen,
// as a terminal draws the renderer's output edit after edit, shows what one drawing of the line
// from scratch shows, cursor included, at any width and across resizes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/text.h"
#include "shell/key_reader.h"
#include "shell/line_editor.h"
#include "shell/screen_renderer.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/shell/screen_model.h"

namespace {

using corvane::shell::Key;
using corvane::shell::KeyReader;

bool SameKey(const Key& a, const Key& b) {
  return a.kind == b.kind && a.code == b.code && a.alt == b.alt && a.introducer == b.introducer &&
         a.parameters == b.parameters && a.final == b.final;
}

constexpr std::size_t kMostKeys = 200;
// Tall enough that a line of kMostKeys keys, with a search prompt of as many, never scrolls.
constexpr std::size_t kRows = 2 * kMostKeys + 40;

// The screen from row `from` on shows what the prompt and the line show drawn once, from
// `column` on a blank screen; `extent` grows to the most rows the line has taken.
void CheckDrawnOnce(const corvane::testing::ScreenModel& screen, std::size_t from,
                    std::size_t column, std::size_t width, const corvane::shell::LineEditor& editor,
                    std::size_t& extent) {
  const corvane::shell::LineBuffer& line = editor.Line();
  const std::u32string prompt = editor.Prompt();
  // No character takes more than 8 columns (a tab), and each row loses at most one.
  const std::size_t rows = 2 + (column + 8 * (prompt.size() + line.Text().size())) / (width - 1);
  extent = std::min(std::max(extent, rows), kRows - from);
  corvane::testing::ScreenModel once(extent, width);
  once.Feed(std::string(column, ' '));
  corvane::shell::ScreenRenderer renderer;
  renderer.Begin(column, width);
  once.Feed(renderer.Draw(prompt, line.Text(), line.Cursor(), 0));
  FUZZ_CHECK(screen.CursorRow() - from == once.CursorRow());
  FUZZ_CHECK(screen.CursorColumn() == once.CursorColumn());
  for (std::size_t row = 0; row < extent; ++row)
    FUZZ_CHECK(screen.Row(from + row) == once.Row(row));
}

std::vector<Key> AllKeys(KeyReader& reader) {
  std::vector<Key> keys;
  while (auto key = reader.Next()) keys.push_back(*key);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  fuzz::FuzzInput input(data, size);
  std::size_t width = 2 + input.Byte() % 30;
  const std::size_t startColumn = input.Byte();

  // The same bytes whole, and in pieces whose lengths come from the input.
  std::string whole;
  KeyReader pieces;
  std::vector<Key> keys;
  while (!input.Empty()) {
    const std::string_view piece = input.Take(1 + input.Byte() % 16);
    whole.append(piece);
    pieces.Feed(piece);
    for (const Key& key : AllKeys(pieces)) keys.push_back(key);
  }
  pieces.EndOfInput();
  for (const Key& key : AllKeys(pieces)) keys.push_back(key);
  KeyReader once;
  once.Feed(whole);
  once.EndOfInput();
  const std::vector<Key> keysOnce = AllKeys(once);
  FUZZ_CHECK(keys.size() == keysOnce.size());
  for (std::size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(SameKey(keys[i], keysOnce[i]));

  if (keys.size() > kMostKeys) keys.resize(kMostKeys);
  shell::LineEditor editor;
  shell::ScreenRenderer renderer;
  testing::ScreenModel screen(kRows, width);
  std::size_t startRow = 0;
  std::size_t extent = 0;
  std::size_t clears = 0;
  std::size_t column = startColumn % width;
  screen.Feed(std::string(column, ' '));
  editor.Start(U"> ");
  renderer.Begin(column, width);
  for (const Key& key : keys) {
    const auto outcome = editor.Handle(key);
    const shell::LineBuffer& line = editor.Line();
    FUZZ_CHECK(line.Cursor() <= line.Text().size());
    screen.Feed(renderer.Draw(editor.Prompt(), line.Text(), line.Cursor(), line.ChangedFrom()));
    editor.MarkDrawn();
    CheckDrawnOnce(screen, startRow, column, width, editor, extent);
    if (outcome == shell::LineEditor::Outcome::kClearScreen && ++clears % 2 == 1) {
      // Every other Ctrl-L stands for a resize, which draws the line again at the new width,
      // on the row below when the prompt's column is gone.
      const std::size_t newWidth = 2 + (width * 7 + clears) % 30;
      screen.Resize(kRows, newWidth);
      screen.Feed(renderer.Resize(newWidth));
      if (column >= newWidth) {
        ++startRow;
        column = 0;
      }
      width = newWidth;
      screen.Feed(renderer.Draw(editor.Prompt(), line.Text(), line.Cursor(), line.ChangedFrom()));
      CheckDrawnOnce(screen, startRow, column, width, editor, extent);
      continue;
    }
    if (outcome == shell::LineEditor::Outcome::kAccepted) {
      FUZZ_CHECK(text::IsWellFormedUtf8(editor.Accept()));
      screen.Feed(renderer.Finish());
      FUZZ_CHECK(screen.CursorColumn() == 0);
    }
    if (outcome != shell::LineEditor::Outcome::kEditing) {
      // A new line, or the same one on a cleared screen: at the top, so that it never scrolls.
      if (outcome == shell::LineEditor::Outcome::kAccepted) editor.Start(U"> ");
      screen.Feed("\x1b[H\x1b[2J");
      startRow = 0;
      extent = 0;
      column = 0;
      renderer.Begin(0, width);
    }
  }
  FUZZ_CHECK(screen.Unknown().empty());
  return 0;
}
