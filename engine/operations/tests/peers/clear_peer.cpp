// The engine under a clear tool: `clear_peer add` registers the tool's copy (exit 0 when the RunOnce value was
// written, 1 otherwise); `clear_peer remove` removes the registration and the copy (exit 0).
#include <string>

#include "engine/process/mervik_process.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  plx::mervik::MervikProcess process;
  const std::wstring operation = argv[1];
  if (operation == L"add") return process.RunOnceClearAdd() ? 0 : 1;
  if (operation == L"remove") {
    process.RunOnceClearRemove();
    return 0;
  }
  return 2;
}
