// Where the stand-in engine library (modules/mervik_standin.cpp) and its tests keep its plan and its record:
// <machine root>/mervik_standin/plan, one "<entry point> <code>" a line (e.g. "MervikInit 8"; an entry point
// without a line answers 0), and calls, one entry point name a line in the order they were called.
//
// Thread safety: pure functions.
#pragma once

#include <filesystem>

#include "platform/machine/machine.h"

namespace plx::testing::mervik_standin_files {

inline std::filesystem::path plan() { return platform::current_machine().root() / "mervik_standin" / "plan"; }
inline std::filesystem::path calls() { return platform::current_machine().root() / "mervik_standin" / "calls"; }

}  // namespace plx::testing::mervik_standin_files
