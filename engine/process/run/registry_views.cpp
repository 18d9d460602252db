// The company key of both registry views made one key (see registry_views.h).
#include "engine/process/run/registry_views.h"

#include <string>

#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "system/registry/registry_functions.h"

namespace plx::mervik {

namespace {

constexpr std::size_t kMaxKeyName = 259;

}  // namespace

bool LinkCompanyRegistryViews() {
  if (!environment::os_version::is_native_x64() && !environment::os_version::is_native_arm64()) return false;
  std::wstring company;
  try {
    company = branding::GetThisProduct().company_name;
  } catch (const exceptions::detail::base& e) {
    SetLastError(e.code() < 0 ? ERROR_INVALID_DATA : static_cast<DWORD>(e.code()));
    return false;
  }
  const std::wstring key64 = L"SOFTWARE\\" + company;
  const std::wstring key32 = L"SOFTWARE\\WOW6432Node\\" + company;
  if (key32.size() > kMaxKeyName) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return false;
  }
  bool link64 = false;
  bool link32 = false;
  const bool has64 = registry::is_link(key64.c_str(), link64);
  const bool has32 = registry::is_link(key32.c_str(), link32);
  // Links of each other resolve to nothing: the 64-bit side becomes a real key again.
  if (has64 && has32 && link64 && link32) {
    if (!registry::delete_link(key64.c_str())) return false;
    link64 = false;
  }
  if (has32 && link32) return registry::create_key(HKEY_LOCAL_MACHINE, key64.c_str(), KEY_WOW64_64KEY);
  // The 32-bit view's company key, through the view that 32-bit programs see.
  if (!registry::value_exists(HKEY_LOCAL_MACHINE, key64.c_str(), nullptr, KEY_WOW64_32KEY)) {
    if (GetLastError() != ERROR_SUCCESS) return false;
    return registry::create_link(key32.c_str(), key64.c_str());
  }
  if (link64) return true;
  return registry::create_link(key64.c_str(), key32.c_str());
}

}  // namespace plx::mervik
