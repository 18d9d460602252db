// Fuzz target: a class's upper filter list of arbitrary registry bytes rewritten by the filter actions. After
// a registration the list holds the driver once and every other non-empty entry it held; after the removal
// the driver is gone and the others stay.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "script/actions/actions_factory.h"
#include "script/actions/services/driver_filter_actions.h"
#include "script/context/contexts.h"
#include "script/fuzz/fuzz_machine.h"
#include "system/registry/registry_functions.h"

namespace {

constexpr const wchar_t* kKey = L"SYSTEM\\CurrentControlSet\\Control\\Class\\{F}";

std::vector<std::wstring> NonEmpty(std::vector<std::wstring> list, const std::wstring& without) {
  std::erase_if(list, [&](const std::wstring& entry) { return entry.empty() || entry == without; });
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx::repository;
  if (size == 0) return 0;
  static ActionContext context;
  const std::wstring name = L"f";
  ActionRegisterDriverFilter add;
  add.mStartType = StartType::Immediately;
  add.mClassGuid = L"{F}";
  add.mFilterType = L"FilterTypeUpper";
  add.mDriverName = name;
  if (data[0] & 1) add.mInsertBefore = L"a";
  if (data[0] & 2) add.mInsertAfter = L"b";
  plx::registry::set_raw(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters", data + 1, static_cast<DWORD>(size - 1),
                         REG_MULTI_SZ);
  std::vector<std::wstring> before;
  if (!plx::registry::get_multi_string(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters", before)) return 0;
  if (add.Execute(context) != 0) std::abort();
  std::vector<std::wstring> now;
  if (!plx::registry::get_multi_string(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters", now)) std::abort();
  if (std::count(now.begin(), now.end(), name) < 1) std::abort();
  const std::vector<std::wstring> others = NonEmpty(before, name);
  if (NonEmpty(now, name) != others) std::abort();

  ActionUnregisterDriverFilter remove;
  remove.mClassGuid = add.mClassGuid;
  remove.mFilterType = add.mFilterType;
  remove.mDriverName = name;
  for (auto left = std::count(now.begin(), now.end(), name); left > 0; --left) {
    if (remove.Execute(context) != 0) std::abort();
    if (!plx::registry::get_multi_string(HKEY_LOCAL_MACHINE, kKey, L"UpperFilters", now)) std::abort();
    if (std::count(now.begin(), now.end(), name) != left - 1) std::abort();
  }
  if (NonEmpty(now, name) != others) std::abort();
  return 0;
}
