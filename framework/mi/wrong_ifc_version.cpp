#include "framework/mi/wrong_ifc_version.h"

#include <fmt/format.h>

#include <string>

#include "framework/mi/implementations.h"
#include "platform/modules/modules.h"
#include "platform/base/wide.h"

namespace plx {
namespace {

// "Module: <full path>\n" of the module holding `address`; no path when it lies in none.
std::string module_line(const void* address) {
  std::string path;
  HMODULE module = nullptr;
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(address), &module)) {
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length) path = platform::to_utf8(std::wstring_view(buffer.data(), length));
  }
  return fmt::format("Module: {}\n", path);
}

std::string describe(const char* interface_type_name, unsigned expected_version, unsigned implemented_version,
                     const char* implementation_type_name, const void* implementation_address) {
  return fmt::format(
      "Wrong interface version implemented.\n{}:\n\tInterface: {}\n\tVersion: {}\n{}:\n\tImplementation: {}\n"
      "\tVersion: {}",
      module_line(mi::ThisModuleAddress()), interface_type_name, expected_version,
      module_line(implementation_address), implementation_type_name, implemented_version);
}

}  // namespace

WrongIfcVersion::WrongIfcVersion(const char* interface_type_name, unsigned expected_version,
                                 unsigned implemented_version, const char* implementation_type_name,
                                 const void* implementation_address)
    : error(describe(interface_type_name, expected_version, implemented_version, implementation_type_name,
                     implementation_address)) {}

}  // namespace plx
