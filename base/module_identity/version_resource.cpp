#include "base/module_identity/version_resource.h"

#include <cstdint>
#include <vector>

#include "base/module_identity/version_blocks.h"
#include "platform/base/errors.h"
#include "platform/modules/resources.h"
#include "platform/processes/structured_exceptions.h"
#include "platform/base/wide.h"

namespace plx::module_identity {

namespace {

enum class resource_state { found, no_resources, empty, missing };

struct version_bytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

resource_state locate_version_resource(HMODULE module, version_bytes& out) {
  HRSRC resource =
      FindResourceExW(module, RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (!resource) {
    const DWORD error = GetLastError();
    return error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_BAD_EXE_FORMAT ? resource_state::no_resources
                                                                                   : resource_state::missing;
  }
  out.size = SizeofResource(module, resource);
  if (out.size == 0) return resource_state::empty;
  out.data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, resource)));
  return out.data ? resource_state::found : resource_state::missing;
}

std::u16string to_utf16(std::wstring_view text) {
  const std::vector<std::uint8_t> image = platform::to_utf16le(text);
  std::u16string units(image.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(image[2 * i] | (image[2 * i + 1] << 8));
  }
  return units;
}

struct product_id_walk {
  version_bytes bytes;
  std::u16string_view value;
  bool found = false;
};

void walk_for_product_id(void* context) {
  auto* walk = static_cast<product_id_walk*>(context);
  walk->found = find_version_string(walk->bytes.data, walk->bytes.size, u"ProductId", walk->value);
}

}  // namespace

version_string_result FindVersionResourceString(HMODULE module, std::wstring_view key, bool missing_allowed) {
  version_bytes bytes;
  switch (locate_version_resource(module, bytes)) {
    case resource_state::no_resources:
      return {false, L"There is no resource section in module"};
    case resource_state::empty:
      return {false, L"Resource section is empty"};
    case resource_state::found: {
      std::u16string_view value;
      if (find_version_string(bytes.data, bytes.size, to_utf16(key), value)) {
        return {true, platform::from_utf16le(reinterpret_cast<const std::uint8_t*>(value.data()),
                                             value.size() * sizeof(char16_t))};
      }
      break;
    }
    case resource_state::missing:
      break;
  }
  if (missing_allowed) return {true, {}};
  return {false, L"Unable to determine product identifier from resources!"};
}

NTSTATUS FindProductIdValue(HMODULE module, std::u16string_view* value) {
  if (!module || !value) return STATUS_INVALID_PARAMETER;
  product_id_walk walk;
  if (locate_version_resource(module, walk.bytes) != resource_state::found) return STATUS_NOT_FOUND;
  // The walk checks every length, but it reads the module's image: a fault is a result, not a crash.
  if (const DWORD code = platform::guard_faults(&walk_for_product_id, &walk); code != 0) {
    return static_cast<NTSTATUS>(code);
  }
  if (!walk.found) return STATUS_NOT_FOUND;
  *value = walk.value;
  return 0;
}

}  // namespace plx::module_identity
