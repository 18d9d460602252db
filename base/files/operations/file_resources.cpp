#include "base/files/operations/file_resources.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"

namespace plx::files {

std::vector<unsigned char> load_file_resource(std::uint16_t id, HMODULE module) {
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), L"FILE");
  if (!resource) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "resource {} of type {} was not found", static_cast<unsigned>(id), "FILE");
  }
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) throw exceptions::error(static_cast<int>(GetLastError()), "resource was not properly loaded");
  std::vector<unsigned char> bytes;
  if (const auto* data = static_cast<const unsigned char*>(LockResource(loaded))) {
    bytes.assign(data, data + SizeofResource(module, resource));
  }
  FreeResource(loaded);
  return bytes;
}

}  // namespace plx::files
