// Fuzz target: the engine's command-line interpretation of arbitrary text on a fresh machine never throws
// and always leaves a start mode and an operation of its tables.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/state/mervik_state.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool attached = (plx::repository::fuzzing::AttachFuzzMachine(), true);
  (void)attached;
  const std::wstring text = plx::repository::fuzzing::WideBytes(data, size);
  // A stub context names a handle or a mapping of another process; it is not what this target explores.
  if (text.find(L"stub_context") != std::wstring::npos) return 0;
  try {
    plx::mervik::MervikState state;
    state.ParseCommandLine(text);
    if (state.start_mode < 1 || state.start_mode > 16 || state.start_mode == 6) std::abort();
    if (state.operation < 1 || state.operation > 22) std::abort();
  } catch (...) {
    std::abort();
  }
  return 0;
}
