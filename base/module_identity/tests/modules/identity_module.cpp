// Test library: a module with its own copy of the module-identity library, whose resources (one description
// per build of it) say which product it belongs to. Its exports ask about the module itself.
#include <cstring>
#include <string>

#include "base/module_identity/module_brand.h"
#include "base/module_identity/product_id.h"
#include "framework/exceptions/exceptions.h"
#include "platform/modules/modules.h"

namespace {

DWORD identity_brand(DWORD* brand) {
  auto value = static_cast<plx::module_identity::module_brand>(*brand);
  const DWORD result = plx::module_identity::GetModuleBrand(&value);
  *brand = static_cast<DWORD>(value);
  return result;
}

// True with the product id, false with the exception's text; both cut to `size` - 1 bytes.
bool identity_product_id(char* buffer, std::size_t size) {
  std::string text;
  bool ok = true;
  try {
    text = plx::module_identity::GetProductIdFromResources();
  } catch (const plx::exceptions::logical_failure& e) {
    text = e.what();
    ok = false;
  }
  std::strncpy(buffer, text.c_str(), size - 1);
  buffer[size - 1] = '\0';
  return ok;
}

}  // namespace

PLX_EXPORT("identity_brand", identity_brand);
PLX_EXPORT("identity_product_id", identity_product_id);
