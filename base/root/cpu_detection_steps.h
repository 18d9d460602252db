// Internal steps of the processor detection, apart so that each can be read on its own.
//
// Reentrant.
#pragma once

#include <cstdint>

#include "base/root/cpu_features.h"

namespace plx::root::detail {

// The announced leaves that the verification needs besides the two words.
struct announced_state {
  bool os_saves_xstate = false;  // leaf 1 ECX bit 27
};

// Withdraws what the system does not save or what fails its self-test, in the fixed order of the checks.
void verify_features(CpuFeatures& words, const announced_state& announced, const cpu_probe_source& source);

}  // namespace plx::root::detail
