#pragma once

#include <chrono>
#include <string>
#include <vector>

// Runs an executable with arguments, standard input fed from a string (then closed), and
// collects standard output and standard error separately.
namespace corvane::testing {

struct ProcessResult {
  std::string out;
  std::string err;
  int exitStatus = -1;  // exit code, or 128 + signal number
};

ProcessResult RunProcess(const std::string& path, const std::vector<std::string>& args,
                         const std::string& input,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace corvane::testing
