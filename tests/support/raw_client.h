#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/sockets.h"

// A bare TCP client for tests of the fixtures themselves: writes bytes as given, reads an exact
// count back.
namespace corvane::testing {

class RawClient {
 public:
  RawClient(const std::string& host, std::uint16_t port);

  void Write(std::string_view bytes);
  // Exactly count bytes, or fewer if the peer closes, fails or stays silent for 10 s.
  std::string Read(std::size_t count);
  // Up to and including the next CR LF (or what came before the peer closed).
  std::string ReadLine();
  // Writes request and reads as many bytes as expected holds.
  std::string Exchange(std::string_view request, std::string_view expected);
  // True when the peer has closed its side (a read gives end of stream).
  bool AtEnd();
  int Fd() const { return fd_.Get(); }

 private:
  UniqueFd fd_;
};

}  // namespace corvane::testing
