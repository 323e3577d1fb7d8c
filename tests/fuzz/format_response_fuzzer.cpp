// Reply printing over any reply text: it never fails, and prints either the reply trimmed at its
// end as one line, or, for an array, one numbered line per element line in order.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/text.h"
#include "shell/program.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/shell/recording_terminal.h"

namespace {

// The lines an array reply prints, read from its CR LF-separated lines one by one.
std::vector<std::string> ExpectedArrayLines(std::string_view reply) {
  std::vector<std::string> lines;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < reply.size(); ++i) {
    if (reply[i] == '\r' && reply[i + 1] == '\n') {
      pieces.push_back(reply.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  pieces.push_back(reply.substr(start));
  for (std::size_t n = 1; n < pieces.size(); ++n) {
    std::string_view piece = pieces[n];
    if (piece.empty() || piece[0] == '*') continue;
    if (piece[0] == '+' || piece[0] == '$') piece.remove_prefix(1);
    lines.push_back(std::to_string(n) + ") " + std::string(piece));
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  // The shell prints reply texts, which are decoded already.
  std::string reply = text::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  testing::RecordingTerminal terminal;
  shell::Program::FormatAndPrintResponse(reply, terminal);

  std::string_view trimmed = text::TrimWhiteSpaceEnd(reply);
  if (trimmed.starts_with('*') && trimmed.find("\r\n") != std::string_view::npos) {
    FUZZ_CHECK(terminal.lines == ExpectedArrayLines(trimmed));
  } else {
    FUZZ_CHECK(terminal.lines.size() == 1 && terminal.lines[0] == trimmed);
  }
  return 0;
}
