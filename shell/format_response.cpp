#include <string>

#include "client/text.h"
#include "shell/program.h"

namespace corvane::shell {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One numbered line per element of an array reply; the header, empty lines and nested headers
// print nothing but keep their place in the numbering.
void PrintArrayReply(std::string_view reply, Terminal& terminal) {
  std::size_t index = 0;
  for (std::size_t start = 0;; ++index) {
    const std::size_t end = reply.find(kLineEnd, start);
    const std::string_view line =
        reply.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (index > 0 && !line.empty() && line.front() != '*') {
      const bool marked = line.front() == '+' || line.front() == '$';
      terminal.PrintLine(std::to_string(index) + ") " +
                         std::string(marked ? line.substr(1) : line));
    }
    if (end == std::string_view::npos) return;
    start = end + kLineEnd.size();
  }
}

}  // namespace

void Program::FormatAndPrintResponse(std::string_view reply, Terminal& terminal) {
  const std::string_view trimmed = text::TrimWhiteSpaceEnd(reply);
  if (trimmed.starts_with('*') && trimmed.find(kLineEnd) != std::string_view::npos) {
    PrintArrayReply(trimmed, terminal);
  } else {
    terminal.PrintLine(trimmed);
  }
}

}  // namespace corvane::shell
