// Fuzz target: the boot configuration editor's commands from arbitrary arguments (the input split at line
// feeds) over a store of two entries with a boot sequence. Every command answers 0 or 1 with a text; a refused
// one leaves the store exactly as it was, and an accepted one keeps the default entry.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/boot/boot_configuration.h"
#include "platform/base/wide.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::wstring> arguments;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    arguments.push_back(plx::platform::from_utf8(text.substr(start, end - start)));
    start = end + 1;
  }
  plx::platform::boot_store store = plx::platform::initial_boot_store(L"{11111111-2222-3333-4444-555555555555}", 0);
  store.entries.push_back({L"{aaaaaaaa-2222-3333-4444-555555555555}", L"other", {{L"safeboot", L"network"}}});
  store.boot_sequence = {L"{aaaaaaaa-2222-3333-4444-555555555555}"};
  const plx::platform::boot_store before = store;
  const auto result =
      plx::platform::edit_boot_store(store, arguments, [] { return std::wstring(L"{99999999-2222-3333-4444-555555555555}"); });
  if (result.exit_code > 1 || result.output.empty()) std::abort();
  if (result.exit_code == 1 && !(store == before)) std::abort();
  if (!store.find(L"{default}")) std::abort();
  return 0;
}
