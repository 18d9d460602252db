// Test library standing in for the engine library as the shutdown blocker launcher sees it: it carries the
// blocker peer as its resource FILE 54870 and exports "LoadSetupString" over its own string table
// (blocker_module.json).
#include <cstdint>

#include "platform/modules/modules.h"
#include "platform/modules/resources.h"

namespace {

HMODULE Self() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&Self), &self);
  return self;
}

// The table is English only: the language is not looked at.
bool LoadSetupString(std::uint32_t id, wchar_t* buffer, std::uint32_t* size, std::uint32_t) {
  if (!buffer || !size || *size == 0) return false;
  const int length = LoadStringW(Self(), id, buffer, static_cast<int>(*size));
  *size = static_cast<std::uint32_t>(length);
  return length > 0;
}

}  // namespace

PLX_EXPORT("LoadSetupString", LoadSetupString);
