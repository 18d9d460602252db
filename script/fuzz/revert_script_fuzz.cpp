// Fuzz target: a revert-script subkey whose SetupOperations come from arbitrary bytes, read by the store,
// searched, and pushed with a removal and an addition; each parsed line also parses alone.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"
#include "script/transaction/rvrt_store.h"
#include "system/registry/registry_functions.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace plx;
  repository::RvrtHelper store;
  const std::wstring subkey = store.keyPath() + L"\\Mervik_1.0.0.0_1";
  registry::delete_key_tree(HKEY_LOCAL_MACHINE, store.keyPath().c_str());
  if (!registry::set_raw(HKEY_LOCAL_MACHINE, subkey.c_str(), L"SetupOperations", data, static_cast<DWORD>(size),
                         REG_MULTI_SZ)) {
    return 0;
  }
  std::vector<std::wstring> lines;
  registry::get_multi_string(HKEY_LOCAL_MACHINE, subkey.c_str(), L"SetupOperations", lines);
  for (const std::wstring& line : lines) {
    const auto parsed = repository::ParseRevertLine(line);
    if (parsed && parsed->first.empty()) std::abort();
  }
  try {
    store.reload(true);
    std::vector<std::wstring> found;
    store.find(L"C:\\x", true, found);
    store.remove(L"C:\\x", L"");
    store.add(L"C:\\a", L"C:\\b");
    store.push();
  } catch (const exceptions::detail::base&) {
  }
  return 0;
}
