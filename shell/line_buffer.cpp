#include "shell/line_buffer.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "client/text.h"
#include "shell/utf32.h"

namespace corvane::shell {
namespace {

bool IsWordCharacter(char32_t c) {
  return u_isalnum(static_cast<UChar32>(c)) != 0;
}

}  // namespace

std::string LineBuffer::Utf8() const {
  return ToUtf8(text_);
}

void LineBuffer::Clear() {
  text_.clear();
  cursor_ = 0;
  changedFrom_ = 0;
}

void LineBuffer::Assign(std::u32string_view text) {
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(text_.begin(), text_.end(), text.begin(), text.end()).first - text_.begin());
  Changed(same);
  text_.assign(text);
  cursor_ = text_.size();
}

void LineBuffer::Insert(std::u32string_view text) {
  if (text.empty()) return;
  Changed(cursor_);
  text_.insert(cursor_, text);
  cursor_ += text.size();
}

void LineBuffer::MoveLeft() {
  if (cursor_ > 0) --cursor_;
}

void LineBuffer::MoveRight() {
  if (cursor_ < text_.size()) ++cursor_;
}

void LineBuffer::MoveTo(std::size_t position) {
  cursor_ = std::min(position, text_.size());
}

void LineBuffer::MoveWordLeft() {
  cursor_ = WordStartBefore(cursor_);
}

void LineBuffer::MoveWordRight() {
  cursor_ = WordEndAfter(cursor_);
}

std::size_t LineBuffer::WordStartBefore(std::size_t position) const {
  while (position > 0 && !IsWordCharacter(text_[position - 1])) --position;
  while (position > 0 && IsWordCharacter(text_[position - 1])) --position;
  return position;
}

std::size_t LineBuffer::WordEndAfter(std::size_t position) const {
  while (position < text_.size() && !IsWordCharacter(text_[position])) ++position;
  while (position < text_.size() && IsWordCharacter(text_[position])) ++position;
  return position;
}

void LineBuffer::DeleteBackward() {
  if (cursor_ > 0) Erase(cursor_ - 1, cursor_, false);
}

void LineBuffer::DeleteForward() {
  if (cursor_ < text_.size()) Erase(cursor_, cursor_ + 1, false);
}

void LineBuffer::KillToEnd() {
  Erase(cursor_, text_.size(), true);
}

void LineBuffer::KillToStart() {
  Erase(0, cursor_, true);
}

void LineBuffer::KillWordBackward() {
  Erase(WordStartBefore(cursor_), cursor_, true);
}

void LineBuffer::KillWordForward() {
  Erase(cursor_, WordEndAfter(cursor_), true);
}

void LineBuffer::KillBlankSeparatedWordBackward() {
  std::size_t start = cursor_;
  while (start > 0 && text::IsWhiteSpace(text_[start - 1])) --start;
  while (start > 0 && !text::IsWhiteSpace(text_[start - 1])) --start;
  Erase(start, cursor_, true);
}

void LineBuffer::Yank() {
  Insert(killed_);
}

void LineBuffer::Transpose() {
  if (text_.size() < 2 || cursor_ == 0) return;
  const std::size_t at = cursor_ == text_.size() ? cursor_ - 1 : cursor_;
  Changed(at - 1);
  std::swap(text_[at - 1], text_[at]);
  cursor_ = at + 1;
}

void LineBuffer::Erase(std::size_t from, std::size_t to, bool keep) {
  if (from >= to) return;
  if (keep) killed_.assign(text_, from, to - from);
  Changed(from);
  text_.erase(from, to - from);
  cursor_ = from;
}

void LineBuffer::Changed(std::size_t from) {
  changedFrom_ = std::min(changedFrom_, from);
}

}  // namespace corvane::shell
