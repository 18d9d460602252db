// Fuzz target: an arbitrary per-user "BrowserState" value (the input as UTF-8, else one character per byte)
// through the messaging address's "p_dsp". Nothing may fault; the address keeps exactly its own keys in their
// order, and a "p_dsp" that is there is the short form of the four browsers, whatever the value held. The
// uninstall page's search-provider test over the value as read back ignores every blank and finds the
// provider text wherever it is added.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "framework/strings/conversions.h"
#include "offers/local_storage.h"
#include "engine/gui/gui_globals.h"
#include "platform/windows.h"
#include "script/fuzz/fuzz_machine.h"
#include "settings/product_paths/product_paths.h"
#include "ui/setup/ipm/ipm_url.h"
#include "ui/setup/tests/support/ipm_address.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plx::repository::fuzzing::AttachFuzzMachine();
  static LocalStorage storage;  // a run without the engine
  plx::mervik::PublishSetupData(&storage);
  if (std::wstring stored; ReadBrowserStateText(stored)) {
    std::wstring spaced;
    for (const wchar_t c : stored) (spaced += c) += L' ';
    if (NamesBrandSearchProvider(spaced) != NamesBrandSearchProvider(stored)) std::abort();
    if (!NamesBrandSearchProvider(stored + L"\"SP\" :\t\"Px")) std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::wstring value;
  try {
    value = plx::strings::to_wide_utf8(bytes);
  } catch (const std::exception&) {
    value = plx::repository::fuzzing::WideBytes(data, size);
  }
  const std::wstring key = ProductRegistryRoot() + L"\\Dorad Bruncle";
  if (RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"BrowserState", REG_SZ, value.c_str(),
                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    std::abort();
  const plx::setup_testing::ipm_address address = plx::setup_testing::read_ipm_address(BuildIpmUrl(2, 222));
  if (!plx::setup_testing::ipm_key_order_fault(address.names()).empty()) std::abort();
  if (const plx::setup_testing::ipm_key* state = address.find(L"p_dsp")) {
    if (state->value.rfind(L"gc:", 0) != 0) std::abort();
    // Encoded, the value cannot end a key or start another.
    if (state->sent.find_first_of(L"&=?#") != std::wstring::npos) std::abort();
  }
  if (std::wstring stored; ReadBrowserStateText(stored)) {
    std::wstring spaced;
    for (const wchar_t c : stored) (spaced += c) += L' ';
    if (NamesBrandSearchProvider(spaced) != NamesBrandSearchProvider(stored)) std::abort();
    if (!NamesBrandSearchProvider(stored + L"\"SP\" :\t\"Px")) std::abort();
  }
  return 0;
}
