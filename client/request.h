#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// How commands become request lines, and how typed text becomes words.
namespace corvane::request {

// Wraps an argument in double quotes when the server would otherwise split, unquote or drop it;
// backslash and double quote are escaped inside. Every other argument is returned unchanged.
std::string QuoteIfNeeded(std::string_view argument);

bool HasLineBreak(std::string_view text);

// Appends to out the upper-cased command, then a blank and the encoded form of each argument,
// with CR LF after it when asked, so that line and line end join out together or not at all.
// Throws CorvaneError when the command or an argument holds CR or LF; on any failure, a refusal
// or running out of memory, out is left as it was.
enum class LineEnd : bool { kWithout, kWith };
void AppendRequestLine(std::string& out, std::string_view command,
                       std::span<const std::string_view> arguments,
                       LineEnd lineEnd = LineEnd::kWithout);

// AUTH, PING and QUIT, ASCII case ignored, exactly four characters. Asked of every command, so
// it looks at the four bytes as one word: setting bit 5 of each byte lower-cases an ASCII letter
// and maps no other byte onto a lower-case letter.
inline bool IsImmediateCommand(std::string_view command) noexcept {
  if (command.size() != 4) return false;
  const auto word = [](const char* text) {
    std::uint32_t value;
    std::memcpy(&value, text, sizeof value);
    return value;
  };
  const std::uint32_t folded = word(command.data()) | 0x20202020u;
  return folded == word("auth") || folded == word("ping") || folded == word("quit");
}

// The shell's word rule: blanks separate, double quotes group and are dropped, empty words vanish.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Split at blanks only, dropping empty pieces; every other character stays in its piece.
std::vector<std::string> SplitAtBlanks(std::string_view text);

}  // namespace corvane::request
