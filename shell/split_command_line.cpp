/*
 * Hands the splitting to the request code and adds no rules.
 */
#include "client/request.h"
#include "shell/program.h"

namespace corvane::shell {

std::vector<std::string> Program::SplitCommandLine(std::string_view line) {
  return request::SplitCommandLine(line);
}

}  // namespace corvane::shell
