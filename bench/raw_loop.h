#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tests/support/sockets.h"

namespace corvane::bench {

// The raw-socket baseline: a plain blocking TCP connection with no options set, which writes
// bytes as given and reads into one 1 MiB buffer until a number of line feeds has arrived. It
// keeps nothing it reads: the least any client must do to move the same bytes.
class RawLoop {
 public:
  explicit RawLoop(std::uint16_t port);

  void Write(std::string_view bytes);
  // Reads until lines more line feeds have arrived; returns the bytes read. Throws when the
  // server closes first.
  std::size_t ReadLines(std::size_t lines);
  // The same, appending every byte read to kept: what a caller that wants the reply must pay.
  std::size_t ReadLinesKeeping(std::size_t lines, std::string& kept);

 private:
  std::size_t Read(std::size_t lines, std::string* kept);

  testing::UniqueFd fd_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace corvane::bench
