// Peer program of the setup-state tests, writing setup.ini as the engine does (save, then the registry copy).
// Modes:
//   save <n>                 saves sample state n once
//   cycle <first>            saves samples first and first+1 in turn and releases the semaphore
//                            "Global\setup-state-saves" after each save and backup, forever
// Exits 0, or 1 when a save fails.
#include <cwchar>
#include <string>

#include "packages/setup_state/setup_ini/setup_ini_backup.h"
#include "packages/setup_state/tests/state_samples.h"
#include "platform/objects/objects.h"

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"save") {
    plx::mervik::SetupIni state = plx::mervik::testing::sample_state(static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    return state.Save() && plx::mervik::BackupSetupIni(state.ini_path) ? 0 : 1;
  }
  if (argc == 3 && std::wstring(argv[1]) == L"cycle") {
    const int first = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    HANDLE saves = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, L"Global\\setup-state-saves");
    if (!saves) return 2;
    for (int i = 0;; i = 1 - i) {
      plx::mervik::SetupIni state = plx::mervik::testing::sample_state(first + i);
      if (!state.Save() || !plx::mervik::BackupSetupIni(state.ini_path)) return 1;
      ReleaseSemaphore(saves, 1, nullptr);
    }
  }
  return 87;
}
