#include "framework/mi/module_created_flag.h"

#include <exception>

#include "base/diagnostics/reports.h"
#include "base/module_identity/version_resource.h"
#include "base/storage/created_marker.h"
#include "base/storage/process_values.h"
#include "framework/strings/conversions.h"
#include "platform/modules/modules.h"

namespace plx::mi {

namespace {

// The product id of the module holding this code; empty when its resources name none.
std::string this_module_product_id() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&this_module_product_id), &self)) {
    return {};
  }
  const auto found = module_identity::FindVersionResourceString(self, L"ProductId", true);
  return found.success ? strings::ToUtf8(found.text) : std::string();
}

}  // namespace

std::string ModuleCreatedFlagName(const char* interface_type_name) {
  return storage::make_created_marker_name(this_module_product_id(), std::string("class ") + interface_type_name);
}

void RecordModuleCreated(const char* interface_type_name) noexcept {
  try {
    const bool created = true;
    storage::SetProcessFlag(ModuleCreatedFlagName(interface_type_name).c_str(), created);
  } catch (const std::exception& e) {
    // The flag only tells the host not to configure the module any more: the module works without it.
    exceptions::dump::raise_report("Cannot record the module's created flag", &e, exceptions::dump::kind::standard);
  }
}

}  // namespace plx::mi
