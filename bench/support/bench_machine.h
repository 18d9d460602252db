// The machine the benchmarks run on: DORAD_MACHINE_ROOT, or a folder in the temporary directory; attached
// once per program.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "platform/machine/machine.h"

namespace plx::bench {

inline void attach_machine() {
  static const bool attached = [] {
    const char* env = std::getenv("DORAD_MACHINE_ROOT");
    plx::platform::attach_machine(env ? env : std::filesystem::temp_directory_path() / "dorad-bench-machine");
    return true;
  }();
  (void)attached;
}

}  // namespace plx::bench
