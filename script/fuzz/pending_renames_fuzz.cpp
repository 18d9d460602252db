// Fuzz target: a PendingFileRenameOperations value from arbitrary bytes, read by the store, extended by one
// pair and written back. The value written always holds whole pairs.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"
#include "script/transaction/pending_renames_store.h"
#include "system/registry/registry_functions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx;
  constexpr const wchar_t* kKey = L"System\\CurrentControlSet\\Control\\Session Manager";
  constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
  if (!registry::set_raw(HKEY_LOCAL_MACHINE, kKey, kValue, data, static_cast<DWORD>(size), REG_MULTI_SZ)) return 0;
  repository::PendingFileRenameOperationsHelper store;
  try {
    store.reload(true);
    std::vector<std::wstring> found;
    store.find(L"C:\\x", false, found);
    store.add(L"C:\\x", L"C:\\y");
    store.push();
  } catch (const exceptions::detail::base&) {
    return 0;
  }
  std::vector<std::wstring> strings;
  if (!registry::get_multi_string(HKEY_LOCAL_MACHINE, kKey, kValue, strings) || strings.size() % 2) std::abort();
  return 0;
}
