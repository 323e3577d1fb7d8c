#include "shell/key_reader.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace corvane::shell {
namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

int Key::Parameter(std::size_t index, int fallback) const {
  std::string_view rest = parameters;
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t separator = rest.find(';');
    if (separator == std::string_view::npos) return fallback;
    rest.remove_prefix(separator + 1);
  }
  rest = rest.substr(0, rest.find(';'));
  int value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end != rest.data() + rest.size() || rest.empty()) return fallback;
  return value;
}

void KeyReader::Feed(std::string_view bytes) {
  // What was taken is dropped first, so that the buffer holds only what is still to come.
  pending_.erase(0, next_);
  next_ = 0;
  pending_.append(bytes);
}

void KeyReader::EndOfInput() {
  ended_ = true;
}

std::optional<Key> KeyReader::Next() {
  while (next_ < pending_.size()) {
    Key key;
    std::size_t length = 0;
    const Status status = ReadAt(next_, key, length);
    if (status == Status::kNeedMore) return std::nullopt;
    next_ += length;
    if (status == Status::kKey) return key;
  }
  return std::nullopt;
}

KeyReader::Status KeyReader::ReadAt(std::size_t at, Key& key, std::size_t& length) const {
  const auto byte = static_cast<unsigned char>(pending_[at]);
  if (byte != kEscape) {
    if (!IsControl(byte)) return ReadCharacter(at, key, length);
    key.kind = Key::Kind::kControl;
    key.code = byte;
    length = 1;
    return Status::kKey;
  }
  if (at + 1 == pending_.size()) {
    length = 1;
    return ended_ ? Status::kDropped : Status::kNeedMore;
  }
  const auto after = static_cast<unsigned char>(pending_[at + 1]);
  if (after == '[' || after == 'O') return ReadSequence(at, key, length);
  Status status = Status::kKey;
  if (after == kEscape) {
    if (at + 2 == pending_.size() && !ended_) return Status::kNeedMore;
    // ESC ESC [ D and the like: Alt with a key that is a sequence itself. Any other first ESC
    // is dropped, so that a run of them is taken one by one.
    const bool sequence =
        at + 2 < pending_.size() && (pending_[at + 2] == '[' || pending_[at + 2] == 'O');
    if (!sequence) {
      length = 1;
      return Status::kDropped;
    }
    status = ReadSequence(at + 1, key, length);
  } else if (after == 0x08 || after == 0x7F) {
    key.kind = Key::Kind::kControl;
    key.code = after;
    length = 1;
  } else if (IsControl(after)) {
    // ESC then Enter or another control key: the key alone.
    length = 1;
    return Status::kDropped;
  } else {
    status = ReadCharacter(at + 1, key, length);
  }
  if (status == Status::kNeedMore) return status;
  key.alt = true;
  length += 1;
  return status;
}

KeyReader::Status KeyReader::ReadCharacter(std::size_t at, Key& key, std::size_t& length) const {
  key.kind = Key::Kind::kCharacter;
  // A character takes four bytes at most; ICU takes each maximal ill-formed subpart whole.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pending_.data() + at);
  const auto available = static_cast<std::int32_t>(std::min<std::size_t>(4, pending_.size() - at));
  std::int32_t taken = 0;
  UChar32 code = 0;
  U8_NEXT(bytes, taken, available, code);
  // A subpart that runs to the end of what has come may still be completed by the next read.
  if (code < 0 && taken == available && U8_IS_LEAD(bytes[0]) && !ended_) return Status::kNeedMore;
  key.code = code < 0 ? kReplacementCharacter : static_cast<char32_t>(code);
  length = static_cast<std::size_t>(taken);
  return Status::kKey;
}

KeyReader::Status KeyReader::ReadSequence(std::size_t at, Key& key, std::size_t& length) const {
  // ESC, the introducer, parameter bytes (0x30-0x3F), intermediate bytes (0x20-0x2F), and one
  // final byte (0x40-0x7E).
  std::size_t i = at + 2;
  while (i < pending_.size() && pending_[i] >= 0x30 && pending_[i] <= 0x3F) ++i;
  while (i < pending_.size() && pending_[i] >= 0x20 && pending_[i] <= 0x2F) ++i;
  if (i == pending_.size()) {
    length = i - at;
    return ended_ ? Status::kDropped : Status::kNeedMore;
  }
  const char final = pending_[i];
  if (final < 0x40 || final > 0x7E) {
    // Not a sequence after all: what came so far is dropped, the byte that broke it is a key.
    length = i - at;
    return Status::kDropped;
  }
  key.kind = Key::Kind::kSequence;
  key.introducer = pending_[at + 1];
  key.parameters.assign(pending_, at + 2, i - at - 2);
  key.final = final;
  length = i + 1 - at;
  return Status::kKey;
}

}  // namespace corvane::shell
