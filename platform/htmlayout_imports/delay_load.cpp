// Resolution of the engine's imports in "HTMLayout.dll" on first call.
#include "platform/htmlayout_imports/delay_load.h"

#include "platform/base/errors.h"
#include "platform/htmlayout_imports/import_resolver.h"
#include "platform/modules/modules.h"

namespace plx::platform {

delay_load_failure::delay_load_failure(std::string module, std::string entry, DWORD error)
    : std::runtime_error("Delay-load of '" + entry + "' from '" + module + "' failed with error " +
                         std::to_string(error)),
      module_(std::move(module)),
      entry_(std::move(entry)),
      error_(error) {}

namespace detail {

void* resolve_htmlayout_entry(std::atomic<void*>& slot, const char* entry) {
  if (void* known = slot.load(std::memory_order_acquire)) return known;
  // Loaded by the standard search when it is not loaded yet; the reference stays for the process.
  HMODULE module = GetModuleHandleW(L"HTMLayout.dll");
  if (!module) module = LoadLibraryW(L"HTMLayout.dll");
  if (!module) throw delay_load_failure("HTMLayout.dll", entry, GetLastError() ? GetLastError() : ERROR_MOD_NOT_FOUND);
  FARPROC proc = GetProcAddress(module, entry);
  if (!proc) throw delay_load_failure("HTMLayout.dll", entry, GetLastError() ? GetLastError() : ERROR_PROC_NOT_FOUND);
  void* address = reinterpret_cast<void*>(proc);
  slot.store(address, std::memory_order_release);
  return address;
}

}  // namespace detail

}  // namespace plx::platform
