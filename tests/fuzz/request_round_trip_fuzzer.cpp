// Request encoding as a round trip: any command word and arguments, encoded into a request
// line, must come back out of the test server's parser as the upper-cased command and exactly
// the same arguments; a command or argument holding CR or LF must be refused instead.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/errors.h"
#include "client/request.h"
#include "client/text.h"
#include "client/word_separators.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/test_server/request_parser.h"

namespace corvane::fuzz {
namespace {

// The command word is never quoted, so only a word the server takes as one stays one.
bool IsPlainWord(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (request::IsWordSeparator(c) || c == '"' || c == '\'' || c == '\r' || c == '\n') {
      return false;
    }
  }
  return true;
}

std::size_t CodePoints(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string Upper(std::string_view utf8) {
  std::string upper;
  text::AppendUpperInvariant(upper, utf8);
  return upper;
}

// Upper-casing maps each character to one character, and ASCII only from ASCII.
void CheckUpperCase(std::string_view command) {
  std::string decoded = text::DecodeUtf8(command);
  std::string upper = Upper(decoded);
  FUZZ_CHECK(text::IsWellFormedUtf8(upper));
  FUZZ_CHECK(CodePoints(upper) == CodePoints(decoded));
  std::size_t asciiIn = 0, asciiOut = 0;
  for (char c : decoded) asciiIn += static_cast<unsigned char>(c) < 0x80;
  for (char c : upper) asciiOut += static_cast<unsigned char>(c) < 0x80;
  FUZZ_CHECK(asciiIn == asciiOut);
}

}  // namespace
}  // namespace corvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  fuzz::FuzzInput input(data, size);
  std::string command(input.Piece());
  std::vector<std::string> arguments;
  while (!input.Empty()) arguments.emplace_back(input.Piece());
  std::vector<std::string_view> views(arguments.begin(), arguments.end());

  fuzz::CheckUpperCase(command);

  bool breaks = request::HasLineBreak(command);
  for (const std::string& a : arguments) breaks = breaks || request::HasLineBreak(a);
  std::string line;
  try {
    request::AppendRequestLine(line, command, views);
  } catch (const CorvaneError&) {
    FUZZ_CHECK(breaks);
    return 0;
  }
  FUZZ_CHECK(!breaks);
  FUZZ_CHECK(!request::HasLineBreak(line));
  if (!fuzz::IsPlainWord(command)) return 0;

  auto words = testserver::ParseRequestLine(line);
  FUZZ_CHECK(words.has_value());
  FUZZ_CHECK(words->size() == arguments.size() + 1);
  FUZZ_CHECK((*words)[0] == fuzz::Upper(command));
  for (std::size_t i = 0; i < arguments.size(); ++i) FUZZ_CHECK((*words)[i + 1] == arguments[i]);
  return 0;
}
