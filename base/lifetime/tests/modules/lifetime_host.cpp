// The host program of the multi-module lifetime test: the host's connectors, its own singletons and two test
// libraries, ending as the mode says; every step and every singleton's life is a line on standard output.
//   lifetime_host exit|unload <library a> <library b>
//     exit:   touch everything, then end the program (the host's exit callbacks, then the detaches).
//     late:   as exit, but the libraries create their singletons (and the callback store) before the host.
//     unload: unload b; run a's unload hook, then unload a; then end.
#include <cstdio>
#include <cwchar>

#include "base/lifetime/tests/modules/trace.h"
#include "base/storage/process_local_storage.h"
#include "platform/modules/modules.h"

namespace {

constexpr char host[] = "host";

using entry = void (*)();

entry export_of(HMODULE module, const char* name) {
  return reinterpret_cast<entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void step(const char* what) {
  std::printf("host:%s\n", what);
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  using plx::testing::lifetime::touch;
  const bool late = std::wcscmp(argv[1], L"late") == 0;
  const auto touch_host = [] {
    std::printf("host:storage:%p\n", static_cast<void*>(&plx::storage::get_process_local_storage()));
    touch<host, 201006>();
    touch<host, 200500>();
    touch<host, 50>();
  };
  if (!late) touch_host();

  HMODULE a = LoadLibraryW(argv[2]);
  HMODULE b = LoadLibraryW(argv[3]);
  if (!a || !b) return 3;
  for (int round = 0; round < 2; ++round) {  // the second round creates nothing
    export_of(a, "touch_singletons")();
    export_of(b, "touch_singletons")();
  }
  if (late) touch_host();
  touch<host, 201006>();

  if (std::wcscmp(argv[1], L"unload") == 0) {
    step("free b");
    FreeLibrary(b);
    step("unload a");
    export_of(a, "on_dorad_dll_unload")();
    step("free a");
    FreeLibrary(a);
  }
  step("exit");
  return 0;
}
