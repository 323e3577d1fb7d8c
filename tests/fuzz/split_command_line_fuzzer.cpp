// The shell's line splitting over any typed line: the words are the line's characters, double
// quotes and the blanks outside them removed, cut at those blanks; no word is empty. The words,
// sent as a command, reach the server's parser unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/request.h"
#include "shell/program.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_server/request_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words = shell::Program::SplitCommandLine(line);

  std::string kept;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c != ' ' || quoted) {
      kept.push_back(c);
    }
  }
  std::string joined;
  for (const std::string& word : words) {
    FUZZ_CHECK(!word.empty());
    FUZZ_CHECK(word.find('"') == std::string::npos);
    joined += word;
  }
  FUZZ_CHECK(joined == kept);

  if (words.empty() || request::HasLineBreak(line)) return 0;
  std::vector<std::string_view> arguments(words.begin() + 1, words.end());
  std::string request;
  request::AppendRequestLine(request, "ECHO", arguments);
  auto parsed = testserver::ParseRequestLine(request);
  FUZZ_CHECK(parsed.has_value() && parsed->size() == words.size());
  for (std::size_t i = 1; i < words.size(); ++i) FUZZ_CHECK((*parsed)[i] == words[i]);
  return 0;
}
