#include "client/request.h"

#include <algorithm>

#include "client/errors.h"
#include "client/text.h"

namespace corvane::request {
namespace {

// Characters the server treats specially in a bare word: it splits at white space, unquotes
// quotes and escapes with backslashes. A NUL could end the word early.
bool NeedsQuoting(std::string_view argument) {
  if (argument.empty()) return true;
  return std::any_of(argument.begin(), argument.end(), [](char c) {
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\v':
      case '\f':
      case '\r':
      case '\'':
      case '"':
      case '\\':
      case '\0':
        return true;
      default:
        return false;
    }
  });
}

bool EqualsAsciiNoCase(std::string_view text, std::string_view upperWord) {
  if (text.size() != upperWord.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperWord[i]) return false;
  }
  return true;
}

}  // namespace

void AppendQuoted(std::string& line, std::string_view argument) {
  if (!NeedsQuoting(argument)) {
    line.append(argument);
    return;
  }
  line.push_back('"');
  for (char c : argument) {
    if (c == '\\' || c == '"') line.push_back('\\');
    line.push_back(c);
  }
  line.push_back('"');
}

std::string QuoteIfNeeded(std::string_view argument) {
  std::string out;
  AppendQuoted(out, argument);
  return out;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

void AppendRequestLine(std::string& out, std::string_view command,
                       std::span<const std::string_view> arguments) {
  bool refused =
      HasLineBreak(command) || std::any_of(arguments.begin(), arguments.end(), HasLineBreak);
  if (refused) throw CorvaneError("Commands and arguments must not contain CR or LF");

  std::size_t size = command.size();
  for (std::string_view argument : arguments) size += argument.size() + 3;
  out.reserve(out.size() + size);
  text::AppendUpperInvariant(out, command);
  for (std::string_view argument : arguments) {
    out.push_back(' ');
    AppendQuoted(out, argument);
  }
}

std::string BuildRequestLine(std::string_view command,
                             std::span<const std::string_view> arguments) {
  std::string line;
  AppendRequestLine(line, command, arguments);
  return line;
}

bool IsImmediateCommand(std::string_view command) {
  return EqualsAsciiNoCase(command, "AUTH") || EqualsAsciiNoCase(command, "PING") ||
         EqualsAsciiNoCase(command, "QUIT");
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
