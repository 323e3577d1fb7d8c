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
  // The same, appending every byte read to kept: what a caller that wants a reply of a length
  // not announced ahead must pay.
  std::size_t ReadLinesKeeping(std::size_t lines, std::string& kept);

  // One bulk reply kept whole: reads its "$n" CR LF header, then receives the n bytes and the
  // closing CR LF straight into one block of n + 2 bytes allocated for it, the least a client
  // that hands the value back must do. Returns the block; size is set to n + 2.
  std::unique_ptr<char[]> ReceiveBulk(std::size_t& size);

 private:
  std::size_t Read(std::size_t lines, std::string* kept);

  testing::UniqueFd fd_;
  std::unique_ptr<char[]> buffer_;
};

}  // namespace corvane::bench
