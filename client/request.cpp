#include "client/request.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "client/errors.h"
#include "client/text.h"

namespace corvane::request {
namespace {

// What a byte means for an argument: the server splits a bare word at white space, unquotes
// quotes and escapes with backslashes, and a NUL could end the word early; CR and LF would end
// the request line itself.
enum ByteClass : unsigned char { kPlain = 0, kNeedsQuotes = 1, kLineBreak = 2 };

constexpr std::array<unsigned char, 256> kByteClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (unsigned char c : {' ', '\t', '\v', '\f', '\'', '"', '\\', '\0'}) classes[c] = kNeedsQuotes;
  classes['\r'] = kNeedsQuotes | kLineBreak;
  classes['\n'] = kNeedsQuotes | kLineBreak;
  return classes;
}();

// Whether some byte of the word is below 0x28 or is a backslash: every byte with a class lies
// there, so words without such a byte (most keys and values) are plain, eight bytes at a time.
bool MayHoldClassedByte(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t below = (word - kOnes * 0x28) & ~word & kHighs;
  const std::uint64_t backslashes = word ^ (kOnes * '\\');
  return (below | ((backslashes - kOnes) & ~backslashes & kHighs)) != 0;
}

unsigned ClassifyEachByte(std::string_view text) {
  unsigned seen = 0;
  for (char c : text) seen |= kByteClasses[static_cast<unsigned char>(c)];
  return seen;
}

unsigned Classify(std::string_view text) {
  const std::size_t size = text.size();
  if (size < 8) return ClassifyEachByte(text);
  const char* p = text.data();
  std::uint64_t word;
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (MayHoldClassedByte(word)) return ClassifyEachByte(text);
  }
  std::memcpy(&word, p + size - 8, 8);  // the last bytes, overlapping the words before
  return MayHoldClassedByte(word) ? ClassifyEachByte(text) : unsigned{kPlain};
}

bool NeedsQuoting(std::string_view argument) {
  return argument.empty() || (Classify(argument) & kNeedsQuotes) != 0;
}

[[noreturn]] void RefuseLineBreak() {
  throw CorvaneError("Commands and arguments must not contain CR or LF");
}

void AppendEscaped(std::string& line, std::string_view argument) {
  line.push_back('"');
  for (char c : argument) {
    if (c == '\\' || c == '"') line.push_back('\\');
    line.push_back(c);
  }
  line.push_back('"');
}

}  // namespace

void AppendQuoted(std::string& line, std::string_view argument) {
  if (NeedsQuoting(argument)) {
    AppendEscaped(line, argument);
  } else {
    line.append(argument);
  }
}

std::string QuoteIfNeeded(std::string_view argument) {
  std::string out;
  AppendQuoted(out, argument);
  return out;
}

bool HasLineBreak(std::string_view text) {
  return (Classify(text) & kLineBreak) != 0;
}

void AppendRequestLine(std::string& out, std::string_view command,
                       std::span<const std::string_view> arguments) {
  if (HasLineBreak(command)) RefuseLineBreak();
  const std::size_t start = out.size();
  std::size_t size = command.size();
  for (std::string_view argument : arguments) size += argument.size() + 3;
  out.reserve(start + size);
  text::AppendUpperInvariant(out, command);
  for (std::string_view argument : arguments) {
    // One look at each byte tells both whether to refuse and whether to quote.
    const unsigned seen = Classify(argument);
    if (seen & kLineBreak) {
      out.resize(start);
      RefuseLineBreak();
    }
    out.push_back(' ');
    if (argument.empty() || (seen & kNeedsQuotes)) {
      AppendEscaped(out, argument);
    } else {
      out.append(argument);
    }
  }
}

std::string BuildRequestLine(std::string_view command,
                             std::span<const std::string_view> arguments) {
  std::string line;
  AppendRequestLine(line, command, arguments);
  return line;
}

bool IsImmediateCommand(std::string_view command) {
  return text::EqualsIgnoringAsciiCase(command, "AUTH") ||
         text::EqualsIgnoringAsciiCase(command, "PING") ||
         text::EqualsIgnoringAsciiCase(command, "QUIT");
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inQuotes = false;
  for (char c : line) {
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (c == ' ' && !inQuotes) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace corvane::request
