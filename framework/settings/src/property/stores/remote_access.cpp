#include "framework/settings/src/property/stores/remote_access.h"

#include <string_view>

namespace plx::settings {

namespace {

// One plain name: anything that could climb out of, or reach past, the store's own folder or key is refused.
bool is_plain_location(std::wstring_view location) {
  if (location.empty()) return false;
  if (location.find_first_of(L"\\/:") != std::wstring_view::npos) return false;
  return location.find(L"..") == std::wstring_view::npos;
}

}  // namespace

bool IsRemotePathAllowed(const PropertyPath& path, RemoteAccess access) {
  switch (path.Type()) {
    case ConfigurationStore:
    case DefinitionStore:
    case MemoryStore:
    case ResourceConfigurationStore:
      break;
    case RegistryStore:
      if (access != RemoteAccess::Read) return false;
      break;
    default:  // ini:// names any file; an unknown scheme is nothing a peer may ask for
      return false;
  }
  return is_plain_location(path.Location());
}

}  // namespace plx::settings
