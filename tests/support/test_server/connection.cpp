#include "tests/support/test_server/connection.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "tests/support/sockets.h"
#include "tests/support/test_server/command_support.h"
#include "tests/support/test_server/commands.h"
#include "tests/support/test_server/request_parser.h"

namespace corvane::testserver {

namespace {

constexpr std::size_t kInitialBuffer = 1 << 16;
constexpr std::size_t kMinFree = 1 << 16;  // room guaranteed for each read
constexpr std::size_t kKeptOutput = 1 << 20;

void HandleLine(Store& store, Session& session, std::string_view line, std::string& out) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto words = ParseRequestLine(line);
  if (!words) return AppendError(out, "Protocol error: unbalanced quotes");
  Execute(store, session, *words, out);
}

}  // namespace

void ServeConnection(int fd, Store& store, const std::string* password) {
  Session session;
  session.password = password;
  // Received bytes live in buffer[begin, end); no LF lies in [begin, scanned).
  std::vector<char> buffer(kInitialBuffer);
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t scanned = 0;
  std::string out;
  while (!session.quit) {
    if (buffer.size() - end < kMinFree) {
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        scanned -= begin;
        begin = 0;
      }
      if (buffer.size() - end < kMinFree) buffer.resize(2 * buffer.size() + kMinFree);
    }
    long n = corvane::testing::RecvSome(fd, buffer.data() + end, buffer.size() - end);
    if (n <= 0) return;
    end += static_cast<std::size_t>(n);

    while (!session.quit) {
      const void* lf = std::memchr(buffer.data() + scanned, '\n', end - scanned);
      if (!lf) {
        scanned = end;
        break;
      }
      const std::size_t lineEnd = static_cast<const char*>(lf) - buffer.data();
      HandleLine(store, session, std::string_view(buffer.data() + begin, lineEnd - begin), out);
      begin = scanned = lineEnd + 1;
    }
    if (!out.empty()) {
      if (!corvane::testing::SendAll(fd, out)) return;
      out.clear();
      if (out.capacity() > kKeptOutput) out.shrink_to_fit();
    }
    if (begin == end) {
      begin = end = scanned = 0;
      if (buffer.size() > kKeptOutput) {
        buffer.resize(kInitialBuffer);
        buffer.shrink_to_fit();
      }
    }
  }
}

}  // namespace corvane::testserver
