// Strings of a loaded module's own version resource, read straight from the module's resources (no version
// API, nothing loaded): the product id that names the product family a module was built for, and any other
// key of its string tables.
//
// Every failure is a result, never an exception. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plx::module_identity {

constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS STATUS_NOT_FOUND = static_cast<NTSTATUS>(0xC0000225);

struct version_string_result {
  bool success = false;
  // The value on success (empty when a missing value was allowed), else why it failed.
  std::wstring text;
};

// The value of `key` in the version resource of `module` (null: the main program). Failures: "There is no
// resource section in module", "Resource section is empty", and for a missing key (unless `missing_allowed`)
// "Unable to determine product identifier from resources!".
version_string_result FindVersionResourceString(HMODULE module, std::wstring_view key, bool missing_allowed);

// The "ProductId" of `module`: 0 with `*value` set to its UTF-16 text inside the module's resources;
// STATUS_INVALID_PARAMETER for a null module or output, STATUS_NOT_FOUND when there is none, the exception code
// when reading the resource faults.
NTSTATUS FindProductIdValue(HMODULE module, std::u16string_view* value);

}  // namespace plx::module_identity
