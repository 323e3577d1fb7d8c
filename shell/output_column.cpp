#include "shell/output_column.h"

#include <unicode/utf8.h>

#include <cstdint>

#include "shell/display_width.h"

namespace corvane::shell {
namespace {

constexpr std::size_t kTabStop = 8;

}  // namespace

void OutputColumn::Advance(std::string_view utf8) {
  // Only what follows the last line end counts, however long the text before it.
  if (const std::size_t end = utf8.find_last_of("\r\n"); end != std::string_view::npos) {
    column_ = 0;
    escape_ = Escape::kNone;
    utf8.remove_prefix(end + 1);
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (escape_ == Escape::kStarted) {
      escape_ = c == '[' ? Escape::kControlSequence : Escape::kNone;
      continue;
    }
    if (escape_ == Escape::kControlSequence) {
      if (c >= 0x40 && c <= 0x7E) escape_ = Escape::kNone;
      continue;
    }
    if (c == '\t') {
      column_ += kTabStop - column_ % kTabStop;
    } else if (c == 0x1B) {
      escape_ = Escape::kStarted;
    } else if (c < 0) {
      ++column_;  // shown as U+FFFD
    } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
      column_ += static_cast<std::size_t>(DisplayWidth(static_cast<char32_t>(c)));
    }
  }
}

}  // namespace corvane::shell
