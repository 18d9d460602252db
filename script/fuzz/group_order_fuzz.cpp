// Fuzz target: a group's load-order list of arbitrary registry bytes rewritten around a service's tag. The
// list read back holds the service's tag, and every other tag it held before.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/actions/services/service_actions.h"
#include "script/fuzz/fuzz_machine.h"
#include "system/processes/services/services.h"
#include "system/registry/registry_functions.h"

namespace {

constexpr const wchar_t* kOrderList = L"SYSTEM\\CurrentControlSet\\Control\\GroupOrderList";
constexpr DWORD kOwnTag = 7;
constexpr DWORD kAnchorTag = 9;

void SetTag(const wchar_t* service, DWORD tag) {
  const std::wstring key = std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\") + service;
  plx::registry::set_raw(HKEY_LOCAL_MACHINE, key.c_str(), L"Tag", &tag, sizeof tag, REG_DWORD);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  SetTag(L"Own", kOwnTag);
  SetTag(L"Anchor", kAnchorTag);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool before = data[0] & 1;
  const bool anchored = data[0] & 2;
  plx::registry::set_raw(HKEY_LOCAL_MACHINE, kOrderList, L"G", data + 1, static_cast<DWORD>(size - 1), REG_BINARY);
  std::vector<DWORD> old;
  try {
    old = plx::systools::ReadGroupOrderList(L"G");
  } catch (const plx::exceptions::detail::base&) {
    // A list too short to read is passed over.
    if (plx::repository::ManageDriverOrder(L"G", L"Own", nullptr, before) != 0) std::abort();
    return 0;
  }
  if (plx::repository::ManageDriverOrder(L"G", L"Own", anchored ? L"Anchor" : nullptr, before) != 0) std::abort();
  const std::vector<DWORD> now = plx::systools::ReadGroupOrderList(L"G");
  if (std::count(now.begin(), now.end(), kOwnTag) < 1) std::abort();
  for (const DWORD tag : old) {
    if (tag != kOwnTag && std::count(now.begin(), now.end(), tag) != std::count(old.begin(), old.end(), tag)) {
      std::abort();
    }
  }
  return 0;
}
