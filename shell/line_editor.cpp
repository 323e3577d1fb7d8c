#include "shell/line_editor.h"

namespace corvane::shell {
namespace {

constexpr char32_t Control(char letter) {
  return static_cast<char32_t>(letter & 0x1F);
}

constexpr char32_t kTab = Control('I');
constexpr char32_t kDelete = 0x7F;

// The modifier of a sequence such as ESC [ 1 ; 5 D: 1 plus a mask where 2 is Alt and 4 is Ctrl.
bool MovesByWord(const Key& key) {
  const int modifiers = key.Parameter(1, 1) - 1;
  return key.alt || (modifiers > 0 && (modifiers & (2 | 4)) != 0);
}

}  // namespace

void LineEditor::Start(std::u32string_view prompt) {
  prompt_.assign(prompt);
  line_.Clear();
  historyIndex_ = history_.Size();
  draft_.clear();
  quoteNext_ = false;
  searching_ = false;
}

std::u32string LineEditor::Prompt() const {
  if (!searching_) return prompt_;
  return (searchFailed_ ? U"(failed reverse-i-search)`" : U"(reverse-i-search)`") + query_ + U"': ";
}

std::string LineEditor::Accept() {
  searching_ = false;
  history_.Add(line_.Text());
  return line_.Utf8();
}

LineEditor::Outcome LineEditor::Handle(const Key& key) {
  if (quoteNext_) {
    quoteNext_ = false;
    if (key.kind != Key::Kind::kSequence) {
      const char32_t code = key.code;
      line_.Insert(std::u32string_view(&code, 1));
    }
    return Outcome::kEditing;
  }
  Outcome outcome = Outcome::kEditing;
  if (searching_ && HandleSearching(key, outcome)) return outcome;
  return HandleEditing(key);
}

LineEditor::Outcome LineEditor::HandleEditing(const Key& key) {
  switch (key.kind) {
    case Key::Kind::kCharacter:
      if (key.alt) {
        HandleAlt(key.code);
      } else {
        line_.Insert(std::u32string_view(&key.code, 1));
      }
      return Outcome::kEditing;
    case Key::Kind::kControl:
      return HandleControl(key.code, key.alt);
    case Key::Kind::kSequence:
      HandleSequence(key);
      return Outcome::kEditing;
  }
  return Outcome::kEditing;
}

LineEditor::Outcome LineEditor::HandleControl(char32_t code, bool alt) {
  if (alt) {
    if (code == kDelete || code == Control('H')) line_.KillWordBackward();
    return Outcome::kEditing;
  }
  switch (code) {
    case Control('M'):
    case Control('J'):
      return Outcome::kAccepted;
    case Control('D'):
      if (line_.Text().empty()) return Outcome::kEndOfInput;
      line_.DeleteForward();
      break;
    case Control('A'):
      line_.MoveHome();
      break;
    case Control('E'):
      line_.MoveEnd();
      break;
    case Control('B'):
      line_.MoveLeft();
      break;
    case Control('F'):
      line_.MoveRight();
      break;
    case Control('H'):
    case kDelete:
      line_.DeleteBackward();
      break;
    case Control('K'):
      line_.KillToEnd();
      break;
    case Control('U'):
      line_.KillToStart();
      break;
    case Control('W'):
      line_.KillBlankSeparatedWordBackward();
      break;
    case Control('Y'):
      line_.Yank();
      break;
    case Control('T'):
      line_.Transpose();
      break;
    case Control('P'):
      if (historyIndex_ > 0) Recall(historyIndex_ - 1);
      break;
    case Control('N'):
      if (historyIndex_ < history_.Size()) Recall(historyIndex_ + 1);
      break;
    case Control('R'):
      if (historyIndex_ == history_.Size()) draft_ = line_.Text();
      searching_ = true;
      searchFailed_ = false;
      matched_ = false;
      query_.clear();
      savedText_ = line_.Text();
      savedCursor_ = line_.Cursor();
      break;
    case Control('V'):
      quoteNext_ = true;
      break;
    case Control('L'):
      return Outcome::kClearScreen;
    case kTab:
      line_.Insert(U"\t");
      break;
    default:
      break;
  }
  return Outcome::kEditing;
}

void LineEditor::HandleAlt(char32_t code) {
  switch (code) {
    case U'b':
    case U'B':
      line_.MoveWordLeft();
      break;
    case U'f':
    case U'F':
      line_.MoveWordRight();
      break;
    case U'd':
    case U'D':
      line_.KillWordForward();
      break;
    default:
      break;
  }
}

void LineEditor::HandleSequence(const Key& key) {
  if (key.introducer == '[' && key.final == '~') {
    switch (key.Parameter(0, 0)) {
      case 1:
      case 7:
        line_.MoveHome();
        break;
      case 4:
      case 8:
        line_.MoveEnd();
        break;
      case 3:
        line_.DeleteForward();
        break;
      default:
        break;
    }
    return;
  }
  switch (key.final) {
    case 'A':
      if (historyIndex_ > 0) Recall(historyIndex_ - 1);
      break;
    case 'B':
      if (historyIndex_ < history_.Size()) Recall(historyIndex_ + 1);
      break;
    case 'C':
      MovesByWord(key) ? line_.MoveWordRight() : line_.MoveRight();
      break;
    case 'D':
      MovesByWord(key) ? line_.MoveWordLeft() : line_.MoveLeft();
      break;
    case 'c':  // Ctrl-Right and Ctrl-Left where they come as ESC O c and ESC O d
      if (key.introducer == 'O') line_.MoveWordRight();
      break;
    case 'd':
      if (key.introducer == 'O') line_.MoveWordLeft();
      break;
    case 'H':
      line_.MoveHome();
      break;
    case 'F':
      line_.MoveEnd();
      break;
    default:
      break;
  }
}

void LineEditor::Recall(std::size_t index) {
  if (historyIndex_ == history_.Size()) draft_ = line_.Text();
  historyIndex_ = index;
  line_.Assign(index == history_.Size() ? draft_ : history_.At(index));
}

bool LineEditor::HandleSearching(const Key& key, Outcome& outcome) {
  if (key.kind == Key::Kind::kCharacter && !key.alt) {
    query_.push_back(key.code);
    Search(matched_ ? matchIndex_ + 1 : history_.Size());
    return true;
  }
  if (key.kind == Key::Kind::kControl && !key.alt) {
    switch (key.code) {
      case Control('R'):
        Search(matched_ ? matchIndex_ : history_.Size());
        return true;
      case Control('H'):
      case kDelete:
        if (!query_.empty()) query_.pop_back();
        matched_ = false;
        Search(history_.Size());
        return true;
      case Control('G'):
        searching_ = false;
        line_.Assign(savedText_);
        line_.MoveTo(savedCursor_);
        return true;
      case Control('M'):
      case Control('J'):
        searching_ = false;
        outcome = Outcome::kAccepted;
        return true;
      default:
        break;
    }
  }
  // Any other key takes the line found as it is, then does its own work.
  searching_ = false;
  return false;
}

void LineEditor::Search(std::size_t before) {
  const auto match = history_.SearchBackward(query_, before);
  searchFailed_ = !match.has_value();
  if (!match) return;
  matched_ = true;
  matchIndex_ = match->index;
  historyIndex_ = match->index;
  line_.Assign(history_.At(match->index));
  line_.MoveTo(match->position);
}

}  // namespace corvane::shell
