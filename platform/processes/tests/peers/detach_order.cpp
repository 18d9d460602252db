// Peer of the process-detach test: "detach_order <library> exit|return|free" loads the library, registers a
// detach routine of its own ("main:detach", with " shutting down" while the process counts as ending) and
// then ends through ExitProcess, by returning from wmain, or after unloading the library (FreeLibrary) by
// returning.
#include <cstdio>
#include <cwchar>

#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "platform/processes/processes.h"

namespace {

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

void detach() { say(RtlDllShutdownInProgress() ? "main:detach shutting down" : "main:detach"); }

const plx::platform::process_detach_registration registration{&detach};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HMODULE library = LoadLibraryW(argv[1]);
  if (!library) return 3;
  say("main:end");
  if (std::wcscmp(argv[2], L"free") == 0) {
    FreeLibrary(library);
    say("main:freed");
  }
  if (std::wcscmp(argv[2], L"exit") == 0) ExitProcess(0);
  return 0;
}
