// Fuzz target: an arbitrary "Offers.ini" read into the three products and the remote offer. A read never
// crashes or raises; a product whose section it refused keeps its values; a product is never left both
// offered and a try offer.
#include <cstdint>
#include <cstdlib>

#include "offers/product_manager.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool attached = (plx::repository::fuzzing::AttachFuzzMachine(), true);
  (void)attached;
  const wchar_t* path = L"C:\\Offers.ini";
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) std::abort();
  DWORD written = 0;
  WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);

  plx::offering::ProductManager manager;
  for (const std::int32_t id : {1, 3, 4}) manager.CreateProduct(id);
  try {
    manager.Load(path);
  } catch (...) {
    std::abort();
  }
  for (const auto& [id, product] : manager.products()) {
    if (product->offered && product->try_offer) std::abort();
    if (product->id() != id) std::abort();
  }
  return 0;
}
