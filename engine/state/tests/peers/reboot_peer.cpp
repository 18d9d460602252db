// Test peer: saves a run state that needs a reboot (reboot_sweep_test.cpp); exits with 0 afterwards.
#include "engine/state/mervik_state.h"

int wmain(int, wchar_t**) {
  plx::mervik::MervikState state;
  state.SetRebootNeeded();
  state.SaveState(nullptr);
  return 0;
}
