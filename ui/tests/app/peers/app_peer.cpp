// Test peer: the application base's default start-up in a process of its own (a start-up that cannot bind
// the engine ends the process).
//   app_peer [engine library path]
// Prints "started" and one line "behaviour <name> <mask>" per behaviour of the application, then exits with
// InitInstance's answer (1 for TRUE) after ExitInstance.
#include <cstdio>

#include "ui/app/px_app.h"

int wmain(int argc, wchar_t** argv) {
  PxApp app(argc > 1 ? argv[1] : L"");
  const BOOL started = app.InitInstance();
  std::printf("started\n");
  for (const auto& behaviour : app.Behaviours())
    std::printf("behaviour %s 0x%X\n", behaviour->name, behaviour->subscription());
  app.ExitInstance();
  return started;
}
