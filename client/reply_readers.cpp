#include "client/reply_readers.h"

#include <cstddef>
#include <cstring>

#include "client/corvane_client.h"
#include "client/text.h"

namespace corvane::replies {
namespace {

bool BeginsWith(std::string_view reply, char first) noexcept {
  return !reply.empty() && reply.front() == first;
}

// Calls visit with each piece of text between separators, empty pieces included.
template <typename Visit>
void ForEachPiece(std::string_view text, std::string_view separator, Visit&& visit) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      visit(text.substr(start));
      return;
    }
    visit(text.substr(start, end - start));
    start = end + separator.size();
  }
}

// Whether a line of an array reply, after the first, holds an element.
bool IsElementLine(std::string_view line) noexcept {
  return BeginsWith(line, '+') || BeginsWith(line, '$');
}

// Calls visit with each element of an array reply: the lines after the first that begin with
// "+" or "$", without that character.
template <typename Visit>
void ForEachArrayElement(std::string_view reply, Visit&& visit) {
  bool header = true;
  ForEachPiece(reply, "\r\n", [&](std::string_view line) {
    if (header) {
      header = false;
    } else if (IsElementLine(line)) {
      visit(line.substr(1));
    }
  });
}

// Calls found with the position after each LF of text; memchr finds them far faster than the
// split itself, so counting this way first costs little.
template <typename Found>
void ForEachLineFeed(std::string_view text, Found&& found) {
  const char* end = text.data() + text.size();
  for (const char* p = text.data();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));) {
    found(static_cast<std::size_t>(++p - text.data()));
  }
}

// As many as ForEachArrayElement visits: every CR LF separates, so an element line is one that
// follows a CR LF.
std::size_t CountArrayElements(std::string_view reply) noexcept {
  std::size_t count = 0;
  ForEachLineFeed(reply, [&](std::size_t next) {
    count += next >= 2 && reply[next - 2] == '\r' && IsElementLine(reply.substr(next));
  });
  return count;
}

std::size_t CountPiecesAtLineFeeds(std::string_view text) noexcept {
  std::size_t count = 1;
  ForEachLineFeed(text, [&](std::size_t) { ++count; });
  return count;
}

// The count pieces that forEach visits, as a list allocated once at its final size.
template <typename ForEach>
std::vector<std::string> Collect(std::size_t count, ForEach&& forEach) {
  std::vector<std::string> pieces;
  pieces.reserve(count);
  forEach([&](std::string_view piece) { pieces.emplace_back(piece); });
  return pieces;
}

}  // namespace

bool IsOkReply(std::string_view reply) noexcept {
  return reply.starts_with("+OK");
}

bool IsOneReply(std::string_view reply) noexcept {
  return reply.starts_with(":1");
}

std::string ReadSimpleStringReply(std::string_view reply) {
  if (!BeginsWith(reply, '+')) return {};
  return std::string(text::TrimLineEnds(reply.substr(1)));
}

std::int32_t ReadIntegerReply(std::string_view reply, std::int32_t fallback) noexcept {
  if (!BeginsWith(reply, ':')) return fallback;
  return text::ParseInt32(text::TrimLineEnds(reply.substr(1)), text::TrailingNuls::kAllowed)
      .value_or(fallback);
}

std::vector<std::string> ParseArrayResponse(std::string_view reply) {
  if (!BeginsWith(reply, '*')) return {};
  return Collect(CountArrayElements(reply),
                 [reply](auto&& visit) { ForEachArrayElement(reply, visit); });
}

std::vector<std::string> ReadKeyList(std::string_view reply) {
  if (!BeginsWith(reply, '+')) return {};
  const std::string_view keys = text::TrimWhiteSpace(reply.substr(1));
  if (keys.empty()) return {};
  return Collect(CountPiecesAtLineFeeds(keys),
                 [keys](auto&& visit) { ForEachPiece(keys, "\n", visit); });
}

}  // namespace corvane::replies

namespace corvane {

std::vector<std::string> CorvaneClient::ParseArrayResponse(std::string_view reply) {
  return replies::ParseArrayResponse(reply);
}

}  // namespace corvane
