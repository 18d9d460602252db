// Fuzz target: custom installation settings loaded from arbitrary bytes; a failed load keeps what the
// settings held.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/state/custom_installation_ini.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool attached = (plx::repository::fuzzing::AttachFuzzMachine(), true);
  (void)attached;
  const wchar_t* path = L"C:\\CustomInstallation.ini";
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);

  plx::mervik::CustomInstallationIni settings;
  settings.options[L"kept"] = L"1";
  if (!settings.Load(path)) {
    if (settings.options.size() != 1) std::abort();
    return 0;
  }
  for (const auto& [part, groups] : settings.group_selections) {
    if (groups.empty()) std::abort();
  }
  return 0;
}
