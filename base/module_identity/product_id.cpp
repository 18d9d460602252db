#include "base/module_identity/product_id.h"

#include <fmt/format.h>

#include "base/module_identity/version_resource.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"

namespace plx::module_identity {

namespace {

// Any address of this module's code: the library is compiled into each module.
void module_anchor() {}

}  // namespace

std::string GetProductIdFromResources() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&module_anchor), &module)) {
    // Never the main program's resources in place of this module's.
    throw exceptions::logical_failure(static_cast<int>(GetLastError()),
                                      "Unable to get product id from resources: the calling module is unknown");
  }
  const version_string_result found = FindVersionResourceString(module, L"ProductId", false);
  if (!found.success) {
    throw exceptions::logical_failure(
        fmt::format("Unable to get product id from resources: {}", platform::to_utf8(found.text)));
  }
  return platform::to_utf8(found.text);
}

}  // namespace plx::module_identity
