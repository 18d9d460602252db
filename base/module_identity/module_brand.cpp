#include "base/module_identity/module_brand.h"

#include <string_view>

#include "base/module_identity/nt_status.h"
#include "base/module_identity/version_blocks.h"
#include "base/module_identity/version_resource.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"

namespace plx::module_identity {

namespace {

struct brand_prefix {
  std::u16string_view prefix;
  module_brand brand;
  bool supported;
};

// Tested in this order; the first match wins.
constexpr brand_prefix brand_prefixes[] = {
    {u"dorad", module_brand::dorad, true},   {u"xal", module_brand::xal, true},
    {u"yelda", module_brand::yelda, true},   {u"tolvar", module_brand::tolvar, true},
    {u"pelmor", module_brand::dorad, false}, {u"brenna", module_brand::dorad, false},
};

}  // namespace

// Not inlined: the module examined is the one holding the return address.
__attribute__((noinline)) DWORD GetModuleBrand(module_brand* brand) {
  if (!brand) return ERROR_INVALID_PARAMETER;
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(__builtin_return_address(0)), &module)) {
    return GetLastError();
  }
  std::u16string_view product_id;
  if (const NTSTATUS status = FindProductIdValue(module, &product_id); status != 0) {
    return nt_status_to_windows_error(status);
  }
  for (const brand_prefix& candidate : brand_prefixes) {
    if (!starts_with_key(product_id, candidate.prefix)) continue;
    if (!candidate.supported) return ERROR_NOT_SUPPORTED;
    *brand = candidate.brand;
    return ERROR_SUCCESS;
  }
  return nt_status_to_windows_error(STATUS_NOT_FOUND);
}

}  // namespace plx::module_identity
