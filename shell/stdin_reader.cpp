/*
 * Reads a line through C stdio, tells a failure from end of input, strips the line end and decodes
 * the rest.
 */
#include "shell/stdin_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "client/text.h"
#include "shell/terminal.h"

namespace corvane::shell {

std::optional<std::string> ReadStdinLine() {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  errno = 0;
  const ssize_t length = ::getline(&buffer, &capacity, stdin);
  // getline may allocate even when it fails, so the buffer is owned before the length is tested.
  const std::unique_ptr<char, decltype(&std::free)> owner(buffer, &std::free);
  if (length < 0) {
    if (std::ferror(stdin)) {
      const int error = errno;
      std::clearerr(stdin);
      throw TerminalError(std::string("Cannot read standard input: ") + std::strerror(error));
    }
    return std::nullopt;
  }
  std::string_view line(buffer, static_cast<std::size_t>(length));
  if (line.ends_with('\n')) {
    line.remove_suffix(1);
    // One CR at most goes: "a\r\r\n" gives "a\r".
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  return text::DecodeUtf8(line);
}

}  // namespace corvane::shell
