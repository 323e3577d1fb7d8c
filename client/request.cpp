#include "client/request.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "client/byte_words.h"
#include "client/errors.h"
#include "client/text.h"
#include "client/word_separators.h"

namespace corvane::request {
namespace {

// What a byte means for an argument: the server splits a bare word at white space, unquotes
// quotes and escapes with backslashes, and a NUL could end the word early; CR and LF would end
// the request line itself. Inside quotes, backslash and double quote are escaped.
enum ByteClass : unsigned char { kNeedsQuotes = 1, kLineBreak = 2, kEscaped = 4 };

constexpr std::array<unsigned char, 256> kByteClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (IsWordSeparator(static_cast<char>(c))) classes[c] = kNeedsQuotes;
  }
  classes['\''] = classes['\0'] = kNeedsQuotes;
  classes['"'] = classes['\\'] = kNeedsQuotes | kEscaped;
  classes['\r'] = classes['\n'] = kNeedsQuotes | kLineBreak;
  return classes;
}();

// The classes that the bytes of a text have, and how many of them are escaped.
struct Scan {
  unsigned classes = 0;
  std::size_t escaped = 0;
};

[[gnu::noinline]] Scan ScanEachByte(std::string_view text) noexcept {
  Scan scan;
  for (char c : text) {
    const unsigned classes = kByteClasses[static_cast<unsigned char>(c)];
    scan.classes |= classes;
    scan.escaped += (classes & kEscaped) != 0;
  }
  return scan;
}

// Whether some byte of the word may have a class: each one with a class is below 0x28 or is a
// backslash, so most keys and values are seen to be plain eight bytes at a time.
words::Word MayHoldClassed(words::Word word) noexcept {
  return words::AnyBelow(word, 0x28) | words::AnyEqual(word, '\\');
}

[[gnu::noinline]] Scan ClassifyLong(std::string_view text) noexcept {
  const bool plain = words::EveryWord(text.data(), text.size(), [](words::Word word, std::size_t) {
    return !MayHoldClassed(word);
  });
  return plain ? Scan{} : ScanEachByte(text);
}

// Inlined into the encoding of every argument: most are short, are read into two words once for
// both their test and their copy, and take no call at all. An empty text needs quotes too: bare,
// it would vanish from the line.
[[gnu::always_inline]] inline Scan Classify(std::string_view text, words::Word& first,
                                            words::Word& last) noexcept {
  const std::size_t n = text.size();
  if (n == 0) return {kNeedsQuotes, 0};
  if (n > 16) return ClassifyLong(text);
  // Every word is read, also after one that may hold a classed byte: that one may turn out
  // plain, and then the copy needs them all.
  words::Word any = 0;
  words::EveryWord(text.data(), n, [&](words::Word word, std::size_t at) {
    (at == 0 ? first : last) = word;
    any |= MayHoldClassed(word);
    return true;
  });
  return any ? ScanEachByte(text) : Scan{};
}

// How an argument goes on the line: refused, quoted or bare, and the length of its encoded form.
struct Encoding {
  bool refused = false;
  bool quoted = false;
  std::size_t size = 0;
};

// The one rule for an argument: refused when it holds CR or LF, quoted when a byte needs it
// (backslash and double quote escaped inside), bare otherwise. A short argument's bytes come
// back in first and last, for its copy.
[[gnu::always_inline]] inline Encoding EncodingOf(std::string_view argument, words::Word& first,
                                                  words::Word& last) noexcept {
  Encoding encoding;
  const Scan scan = Classify(argument, first, last);
  encoding.size = argument.size();
  if (scan.classes & kNeedsQuotes) {
    encoding.refused = (scan.classes & kLineBreak) != 0;
    encoding.quoted = true;
    encoding.size += 2 + scan.escaped;
  }
  return encoding;
}

[[gnu::noinline]] void WriteQuoted(char* out, std::string_view argument) noexcept {
  *out++ = '"';
  for (char c : argument) {
    if (kByteClasses[static_cast<unsigned char>(c)] & kEscaped) *out++ = '\\';
    *out++ = c;
  }
  *out = '"';
}

// A bare argument as it is, a short one from the words that EncodingOf read.
[[gnu::always_inline]] inline void WriteBare(char* out, std::string_view argument,
                                             words::Word first, words::Word last) noexcept {
  if (argument.size() > 16) {
    std::memcpy(out, argument.data(), argument.size());
  } else {
    words::WriteShort(out, first, last, argument.size());
  }
}

[[noreturn]] void RefuseLineBreak() {
  throw CorvaneError("Commands and arguments must not contain CR or LF");
}

// Makes out size bytes longer; when it must grow, room for quotes around each argument and a
// line end comes with it, so that a huge line is allocated once.
[[gnu::always_inline]] inline void Lengthen(std::string& out, std::size_t size,
                                            std::size_t arguments) {
  if (out.capacity() - out.size() < size) out.reserve(out.size() + size + 2 * arguments + 2);
  out.resize(out.size() + size);
}

// A command word that is not plain ASCII takes the full mapping, which may change its length;
// out then ends with room for the arguments once more. Returns where they go.
[[gnu::noinline]] char* WriteCommandSlowly(std::string& out, std::size_t start,
                                           std::string_view command, std::size_t arguments) {
  if (HasLineBreak(command)) RefuseLineBreak();
  out.resize(start);
  text::AppendUpperInvariant(out, command);
  const std::size_t end = out.size();
  out.resize(end + arguments);
  return out.data() + end;
}

// A quoted argument of the given encoded size: out, sized for it bare, is lengthened for its
// quotes and escapes. Returns where the next argument goes.
[[gnu::noinline]] char* WriteQuotedArgument(std::string& out, char* at, std::string_view argument,
                                            std::size_t size) {
  const auto offset = at - out.data();
  Lengthen(out, size - argument.size(), 0);
  at = out.data() + offset;
  WriteQuoted(at, argument);
  return at + size;
}

}  // namespace

std::string QuoteIfNeeded(std::string_view argument) {
  words::Word first = 0, last = 0;
  const Encoding encoding = EncodingOf(argument, first, last);
  if (!encoding.quoted) return std::string(argument);
  std::string out(encoding.size, '\0');
  WriteQuoted(out.data(), argument);
  return out;
}

bool HasLineBreak(std::string_view text) {
  words::Word first = 0, last = 0;
  return (Classify(text, first, last).classes & kLineBreak) != 0;
}

void AppendRequestLine(std::string& out, std::string_view command,
                       std::span<const std::string_view> arguments, LineEnd lineEnd) {
  const bool ended = lineEnd == LineEnd::kWith;
  const std::size_t start = out.size();
  std::size_t bare = ended ? 2 : 0;  // what follows the command when no argument is quoted
  for (std::string_view argument : arguments) bare += 1 + argument.size();
  try {
    Lengthen(out, command.size() + bare, arguments.size());
    char* at = out.data() + start;
    // CR and LF are controls, so a command that holds one takes the slow way, which refuses it.
    if (words::WriteUpperPlainAscii(at, command.data(), command.size())) {
      at += command.size();
    } else {
      at = WriteCommandSlowly(out, start, command, bare);
    }
    for (std::string_view argument : arguments) {
      *at++ = ' ';
      words::Word first = 0, last = 0;
      const Encoding encoding = EncodingOf(argument, first, last);
      if (encoding.quoted) {  // a refused argument is among them: CR and LF need quotes too
        if (encoding.refused) RefuseLineBreak();
        at = WriteQuotedArgument(out, at, argument, encoding.size);
      } else {
        WriteBare(at, argument, first, last);
        at += argument.size();
      }
    }
    if (ended) std::memcpy(at, "\r\n", 2);
  } catch (...) {
    out.resize(start);  // a refused or half-built line leaves no trace
    throw;
  }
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
