// Fuzz target: a command line parsed, written back with ToString and parsed again gives the same program
// path, options and arguments.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/command_line/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plx::mervik::CommandLine;
  // One character per byte: the parser looks for structure (blanks, quotes, slashes), not encodings.
  const std::wstring text(data, data + size);
  for (const bool program_first : {true, false}) {
    CommandLine line;
    line.Parse(text, program_first);
    if (!program_first && line.program_path()) std::abort();
    CommandLine again;
    again.Parse(line.ToString(true), program_first);
    if (again.program_path() != line.program_path() || again.options() != line.options() ||
        again.arguments() != line.arguments()) {
      std::abort();
    }
  }
  return 0;
}
