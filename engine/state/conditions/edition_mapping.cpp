#include "engine/state/conditions/edition_mapping.h"

#include "framework/exceptions/exceptions.h"
#include "products/identity/editions.h"

namespace plx::mervik {

std::int32_t EditionMapping(const std::wstring& name) {
  if (const std::optional<std::int32_t> code = branding::EditionCodeFromName(name)) return *code;
  throw exceptions::error(exceptions::error_formatted, -1, L"EditionMapping: unknown string '{}'!", name);
}

}  // namespace plx::mervik
