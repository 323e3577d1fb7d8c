/*
 * Reads a port option through text::ParseInt32, with trailing NULs refused.
 */
#include "shell/port_number.h"

#include "client/text.h"

namespace corvane::shell {

std::optional<std::int32_t> ParsePortNumber(std::string_view text) {
  return text::ParseInt32(text);
}

}  // namespace corvane::shell
