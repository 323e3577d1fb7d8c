#include "tests/support/test_server/request_parser.h"

#include "client/word_separators.h"

namespace corvane::testserver {

namespace {

using request::IsWordSeparator;

// Unquotes the word whose opening quote is at line[i]; moves i past the closing quote.
bool ReadQuoted(std::string_view line, std::size_t& i, std::string& word) {
  const char quote = line[i++];
  const std::size_t n = line.size();
  while (i < n) {
    // Copy the plain run up to the next backslash or quote in one piece.
    std::size_t run = i;
    while (run < n && line[run] != '\\' && line[run] != quote) ++run;
    word.append(line.substr(i, run - i));
    i = run;
    if (i == n) break;
    if (line[i] == quote) {
      ++i;
      return true;
    }
    if (i + 1 < n && (line[i + 1] == '\\' || line[i + 1] == quote)) {
      word += line[i + 1];
      i += 2;
    } else {
      word += '\\';
      ++i;
    }
  }
  return false;
}

}  // namespace

std::optional<std::vector<std::string>> ParseRequestLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && IsWordSeparator(line[i])) ++i;
    if (i == n) return words;
    std::string& word = words.emplace_back();
    if (line[i] == '"' || line[i] == '\'') {
      if (!ReadQuoted(line, i, word)) return std::nullopt;
    } else {
      std::size_t start = i;
      while (i < n && !IsWordSeparator(line[i])) ++i;
      word.assign(line.substr(start, i - start));
    }
  }
}

}  // namespace corvane::testserver
