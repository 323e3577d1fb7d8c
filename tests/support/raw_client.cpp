/*
 * Talks to a server over a plain TCP socket, so tests can send exact bytes and see exactly what
 * comes back. Reads return what arrived, which may be less than asked for.
 */
#include "tests/support/raw_client.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <stdexcept>

namespace corvane::testing {

RawClient::RawClient(const std::string& host, std::uint16_t port) : fd_(ConnectTcp(host, port)) {
  // Ten seconds without data end a receive, so a silent server cannot hang the test.
  timeval timeout{10, 0};
  setsockopt(fd_.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void RawClient::Write(std::string_view bytes) {
  if (!SendAll(fd_.Get(), bytes)) throw std::runtime_error(SystemError("send", errno));
}

std::string RawClient::Read(std::size_t count) {
  std::string text(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    long n = RecvSome(fd_.Get(), text.data() + got, count - got);
    // End of stream or an error ends the loop; the bytes so far are kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

std::string RawClient::ReadLine() {
  std::string line;
  // Reads byte by byte, so nothing after the line end is consumed.
  while (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) {
    std::string byte = Read(1);
    if (byte.empty()) break;
    line += byte;
  }
  return line;
}

std::string RawClient::Exchange(std::string_view request, std::string_view expected) {
  Write(request);
  return Read(expected.size());
}

bool RawClient::AtEnd() {
  char byte;
  // Consumes a byte if one is waiting.
  return RecvSome(fd_.Get(), &byte, 1) == 0;
}

}  // namespace corvane::testing
