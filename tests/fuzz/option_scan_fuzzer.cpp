// The shell's option scan over any command line: the port value is read as the plain decimal
// reading says, and a scan that meets the help option ends with the usage text, without
// connecting and without reading the terminal, whatever came before it.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/port_number.h"
#include "shell/program.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/reference_number.h"
#include "tests/shell/recording_terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  fuzz::FuzzInput input(data, size);
  static const char* const kOptions[] = {"--host", "-h", "--port", "-p", "--password", "--pass"};
  std::vector<std::string> args;
  while (!input.Empty()) {
    std::uint8_t choice = input.Byte();
    if (choice < 2 * std::size(kOptions)) {
      args.emplace_back(kOptions[choice % std::size(kOptions)]);
    } else {
      std::string_view value = input.Piece();
      FUZZ_CHECK(shell::ParsePortNumber(value) == fuzz::ReferenceInt32(value, false));
      args.emplace_back(value);
    }
  }
  // Two help options: an option that takes a value may swallow the first, never both.
  args.emplace_back("-?");
  args.emplace_back("-?");

  testing::RecordingTerminal terminal;
  terminal.failAtRead = 1;  // the usage text never reads
  FUZZ_CHECK(shell::Program::Main(args, terminal) == 0);
  FUZZ_CHECK(terminal.lines.size() > 4);

  testing::RecordingTerminal usage;
  shell::Program::PrintClientHelp(usage);
  FUZZ_CHECK(std::vector<std::string>(terminal.lines.begin() + 4, terminal.lines.end()) ==
             usage.lines);
  return 0;
}
