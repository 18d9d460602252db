// Fuzz target: config.def's options loaded into the setup data store from arbitrary bytes (the first byte
// picks the edition, which decides the language keys). A load never raises: what it cannot read it logs;
// editions 19, 21 and 22 are never left without a language.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "offers/local_storage.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool attached = (plx::repository::fuzzing::AttachFuzzMachine(), true);
  (void)attached;
  if (size == 0) return 0;
  constexpr std::int32_t kEditions[] = {5, 19, 21, 22};
  const std::int32_t edition = kEditions[data[0] % 4];
  const wchar_t* path = L"C:\\config.def";
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  WriteFile(file, data + 1, static_cast<DWORD>(size - 1), &written, nullptr);
  CloseHandle(file);

  LocalStorage store;
  store.edition = edition;
  store.z4_blocking_stats = -77;
  try {
    store.LoadOptions(path);
  } catch (...) {
    std::abort();
  }
  if ((edition != 5) && store.supported_languages.empty()) std::abort();
  for (const std::wstring& code : store.minimal_components) {
    if (code.empty()) std::abort();
  }
  return 0;
}
