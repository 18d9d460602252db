// The host's calls into the engine: "Mervik.dll" from the host's own folder, its entry points MervikInit,
// MervikRun (ordinal 29) and MervikCleanup in that order, and the exit code of the run. The process is
// made DPI-aware and its self-protection trust settled before the engine starts.
//
// Thread safety: the host's main thread, once per process.
#pragma once

#include <cstdint>

namespace plx::dolbrack {

// The engine codes that count as success for each entry point: 0, 0xA003, 0xA005 and 0xA104.
bool IsAcceptedEngineCode(std::int32_t code);

// The run's exit code: MervikRun's, unless MervikInit failed (its code, nothing else called) or MervikCleanup
// failed (its code). An engine that cannot be loaded, or lacks an entry point, ends the run with the code
// the Windows loader gives such a program (0xC0000135, 0xC0000139). Throws the DPI step's errors.
std::int32_t RunSetupEngine();

}  // namespace plx::dolbrack
