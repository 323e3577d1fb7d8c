#include <cstdlib>
#include <string>
#include <vector>

#include "client/text.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(corvane::text::DecodeUtf8(argv[i]));
  try {
    return corvane::shell::Program::Main(args);
  } catch (...) {
    // Standard output cannot be written (the only failure Main lets out), so nothing can be
    // said about it; the status tells.
    return EXIT_FAILURE;
  }
}
