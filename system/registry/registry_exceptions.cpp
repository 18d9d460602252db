#include "system/registry/registry_exceptions.h"

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "system/registry/key.h"

namespace plx::registry {

std::wstring_view root_name(HKEY root) {
  switch (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(root))) {
    case 0x80000000: return L"HKEY_CLASSES_ROOT";
    case 0x80000001: return L"HKEY_CURRENT_USER";
    case 0x80000002: return L"HKEY_LOCAL_MACHINE";
    case 0x80000003: return L"HKEY_USERS";
    case 0x80000004: return L"HKEY_PERFORMANCE_DATA";
    case 0x80000005: return L"HKEY_CURRENT_CONFIG";
    case 0x80000006: return L"HKEY_DYN_DATA";
    case 0x80000050: return L"HKEY_PERFORMANCE_TEXT";
    case 0x80000060: return L"HKEY_PERFORMANCE_NLSTEXT";
    default: return L"<Unknown or opened key>";
  }
}

std::wstring key_to_string(const error_context& context) {
  std::wstring text(context.message);
  if (context.key) {
    // A predefined root is a sign-extended 32-bit value; an opened key is any other handle.
    const DWORD flags = context.key->flags;
    text += L" (on ";
    if (flags & KEY_WOW64_32KEY) {
      text += L"32-bit ";
    } else if (flags & KEY_WOW64_64KEY) {
      text += L"64-bit ";
    }
    text += L"path: ";
    text += root_name(context.key->root);
    text += L"\\";
    text += context.key->path;
    text += L")";
  }
  if (!context.value_name.empty()) {
    text += L" (on value: ";
    text += context.value_name;
    text += L")";
  }
  return text;
}

namespace exceptions {

registry_error::registry_error(const std::string& text) : error(-1, text.c_str()) {}

registry_error::registry_error(LONG status, const error_context& context)
    : error(static_cast<int>(status), key_to_string(context).c_str()) {}

registry_error::registry_error(int code, const std::wstring& text) : error(code, text.c_str()) {}

key_not_exists::key_not_exists(const error_context& context)
    : registry_error(ERROR_FILE_NOT_FOUND, L"Registry key or value does not exist: " + key_to_string(context)) {}

insufficient_permissions::insufficient_permissions(const error_context& context)
    : registry_error(ERROR_ACCESS_DENIED, L"Insufficient registry permissions: " + key_to_string(context)) {}

deleted_key::deleted_key(const error_context& context)
    : registry_error(ERROR_KEY_DELETED,
                     L"Use of opened key which is scheduled for deletion: " + key_to_string(context)) {}

bad_type_queried::bad_type_queried(std::wstring_view value_name, DWORD expected_type, DWORD found_type)
    : registry_error(-1, L"Querying registry value (" + std::wstring(value_name) +
                             L"), but queried different type than expected"),
      expected_(expected_type),
      found_(found_type) {}

}  // namespace exceptions

void throw_on_error(LONG code, const error_context& context) {
  switch (code) {
    case ERROR_SUCCESS: return;
    case ERROR_FILE_NOT_FOUND: throw exceptions::key_not_exists(context);
    case ERROR_ACCESS_DENIED: throw exceptions::insufficient_permissions(context);
    case ERROR_KEY_DELETED: throw exceptions::deleted_key(context);
    default: throw exceptions::registry_error(code, context);
  }
}

}  // namespace plx::registry
