// Peer program of the installed-products registry tests. Modes:
//   count <lumic.ini> <product id> <n>  n times: takes the product's global mutex (retrying until it is
//                                       free), loads the file, adds 1 to [<id>] "counter" and saves it
//   hold <product id> <ready event>     takes the product's global mutex, sets the event and sleeps forever
//   version <product id>                prints the product's version as the registry finds it
// Exits 0, or with the Windows error of a failed load or save.
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/base/errors.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "products/lumic/global_mutex.h"
#include "products/lumic/ini_accessor.h"
#include "products/lumic/product_records.h"

namespace {

int count(const std::wstring& path, const std::wstring& id, long n) {
  plx::lumic::ini_accessor accessor;
  for (long i = 0; i < n; ++i) {
    plx::lumic::global_mutex lock(id);
    while (!lock.try_lock()) SwitchToThread();
    plx::lumic::load_options options;
    options.attempts = -1;
    options.missing_ok = true;
    auto loaded = accessor.load(path, options);
    plx::ini::ini_file ini;
    if (loaded.ok) {
      ini = std::move(*loaded.ini);
    } else if (loaded.error != ERROR_FILE_NOT_FOUND) {
      return int(loaded.error);
    }
    auto& section = ini.get_section(id);
    section.SetInt(L"counter", section.get_int64(L"counter", 0) + 1);
    const auto saved = accessor.save(ini, path, {-1, false, false});
    if (!saved.ok) return int(saved.error);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 87;
  const std::wstring mode = argv[1];
  if (mode == L"count" && argc == 5) return count(argv[2], argv[3], std::wcstol(argv[4], nullptr, 10));
  if (mode == L"version" && argc == 3) {
    std::printf("%ls\n", plx::lumic::format_version(plx::lumic::get_product_version(argv[2])).c_str());
    return 0;
  }
  if (mode == L"hold" && argc == 4) {
    plx::lumic::global_mutex lock(argv[2]);
    if (!lock.try_lock()) return 5;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready || !SetEvent(ready)) return 6;
    Sleep(INFINITE);
  }
  return 87;
}
