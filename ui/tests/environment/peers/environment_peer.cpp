// Test peer: the environment checks of a fresh process (the processor speed is read once per process).
//   environment_peer
// Prints "low <0|1> <0|1> reader <id>": the low-performance answer twice, then the screen-reader id.
#include <cstdio>

#include "ui/environment/environment_checks.h"

int wmain(int, wchar_t**) {
  const bool first = IsLowPerformanceMachine();
  const bool second = IsLowPerformanceMachine();
  std::printf("low %d %d reader %lu\n", first ? 1 : 0, second ? 1 : 0, static_cast<unsigned long>(DetectScreenReader()));
  return 0;
}
