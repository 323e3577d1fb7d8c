#include "shell/screen_renderer.h"

#include <algorithm>

#include "shell/display_width.h"
#include "shell/utf32.h"

namespace corvane::shell {
namespace {

constexpr std::size_t kTabStop = 8;
constexpr std::size_t kNarrowest = 2;  // a wide character must fit on a row
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::string_view kEraseBelow = "\x1b[J";
constexpr std::string_view kNewRow = "\r\n";

void AppendMove(std::string& out, std::size_t count, char direction) {
  out.append("\x1b[").append(std::to_string(count)).push_back(direction);
}

}  // namespace

void ScreenRenderer::Begin(std::size_t startColumn, std::size_t width) {
  width_ = std::max(width, kNarrowest);
  // A prompt written past the last column has been wrapped by the terminal.
  startColumn_ = startColumn % width_;
  drawn_ = false;
  prompt_.clear();
  drawnLength_ = 0;
  end_ = cursor_ = Position{0, startColumn_};
}

ScreenRenderer::Cell ScreenRenderer::CellOf(char32_t character, std::size_t column) const {
  Cell cell;
  if (character == U'\t') {
    cell.width = std::min(kTabStop - column % kTabStop, width_ - column);
    cell.bytes.assign(cell.width, ' ');
  } else if (character < 0x20 || character == 0x7F) {
    cell.bytes = {'^', static_cast<char>(character ^ 0x40)};
    cell.width = 2;
  } else if (character >= 0x80 && character < 0xA0) {
    AppendUtf8(cell.bytes, kReplacementCharacter);
    cell.width = 1;
  } else {
    AppendUtf8(cell.bytes, character);
    cell.width = static_cast<std::size_t>(DisplayWidth(character));
  }
  return cell;
}

ScreenRenderer::Position ScreenRenderer::Place(Position& at, char32_t character, std::string* out,
                                               bool& pending) const {
  Cell cell = CellOf(character, at.column);
  if (at.column + cell.width > width_) {
    // It does not fit in what is left of the row: it begins the next one, as a terminal puts
    // a wide character; the new row is asked for, so that every terminal does the same.
    if (out != nullptr) out->append(kNewRow);
    ++at.row;
    at.column = 0;
    cell = CellOf(character, 0);
  }
  const Position start = at;
  if (out != nullptr) out->append(cell.bytes);
  if (cell.width == 0) return start;  // joins the character before it, wherever that is
  at.column += cell.width;
  pending = at.column >= width_;
  if (pending) {
    ++at.row;
    at.column = 0;
  }
  return start;
}

ScreenRenderer::Position ScreenRenderer::Walk(Position at, std::u32string_view characters,
                                              std::string* out) const {
  bool pending = false;
  for (const char32_t character : characters) Place(at, character, out, pending);
  // Output that fills the last column leaves the cursor there, waiting to wrap: the new row is
  // asked for, so that the cursor is where it is counted.
  if (pending && out != nullptr) out->append(kNewRow);
  return at;
}

ScreenRenderer::Position ScreenRenderer::After(std::u32string_view text, std::size_t count) const {
  return Walk(Walk(Position{0, startColumn_}, prompt_, nullptr), text.substr(0, count), nullptr);
}

ScreenRenderer::Position ScreenRenderer::Locate(std::u32string_view text, std::size_t count) const {
  Position at = After(text, count);
  if (count >= text.size()) return at;
  // A character that does not fit on the row begins the next one, and so does the cursor on it.
  bool pending = false;
  return Place(at, text[count], nullptr, pending);
}

void ScreenRenderer::MoveTo(Position target, std::string& out) {
  if (target.row < cursor_.row) AppendMove(out, cursor_.row - target.row, 'A');
  if (target.row > cursor_.row) AppendMove(out, target.row - cursor_.row, 'B');
  if (target.column != cursor_.column) {
    out.push_back('\r');
    if (target.column > 0) AppendMove(out, target.column, 'C');
  }
  cursor_ = target;
}

std::string ScreenRenderer::Draw(std::u32string_view prompt, std::u32string_view text,
                                 std::size_t cursor, std::size_t changedFrom) {
  std::string out;
  bool whole = !drawn_ || prompt != prompt_;
  std::size_t from = whole ? 0 : std::min({changedFrom, drawnLength_, text.size()});
  // A character of no width joins the one before it on the screen, so one that follows what was
  // drawn cannot simply be added after it when the row has just been ended.
  const bool appended =
      !whole && from == drawnLength_ && (from == text.size() || CellOf(text[from], 0).width != 0);
  if (!appended && !whole) {
    // Marks and other characters of no width that followed joined the character before them:
    // that one is drawn again too, which drops or keeps them as the text now says.
    while (from > 0 && CellOf(text[from - 1], 0).width == 0) --from;
    if (from > 0) {
      --from;
    } else {
      whole = true;
    }
  }
  if (!appended || text.size() != drawnLength_) {
    Position at = whole ? Position{0, startColumn_} : appended ? end_ : After(text, from);
    MoveTo(at, out);
    // Past the end of the line the screen is blank; anything else after `at` is stale.
    if (!appended) out.append(kEraseBelow);
    if (whole) {
      prompt_.assign(prompt);
      at = Walk(at, prompt_, &out);
    }
    at = Walk(at, text.substr(from), &out);
    cursor_ = end_ = at;
  }
  drawn_ = true;
  drawnLength_ = text.size();
  MoveTo(cursor >= text.size() ? end_ : Locate(text, cursor), out);
  return out;
}

std::string ScreenRenderer::Resize(std::size_t width) {
  std::string out;
  if (cursor_.row > 0) AppendMove(out, cursor_.row, 'A');
  out.push_back('\r');
  width = std::max(width, kNarrowest);
  if (startColumn_ < width) {
    if (startColumn_ > 0) AppendMove(out, startColumn_, 'C');
  } else {
    // The row lost the column the prompt began at: the line starts again on the row below.
    out.append(kNewRow);
    startColumn_ = 0;
  }
  out.append(kEraseBelow);
  const std::size_t start = startColumn_;
  Begin(start, width);
  return out;
}

std::string ScreenRenderer::MoveToEnd() {
  std::string out;
  MoveTo(end_, out);
  return out;
}

std::string ScreenRenderer::Finish() {
  std::string out = MoveToEnd();
  if (end_.column != 0) out.append(kNewRow);
  cursor_ = end_ = Position{end_.row + 1, 0};
  return out;
}

}  // namespace corvane::shell
