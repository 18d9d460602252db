#include "system/registry/registry_logging.h"

#include <fmt/format.h>

#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "system/registry/registry_functions.h"

#define REGIS_SITE ::plx::log::LogSite("regis", "4E21B7C9", __LINE__)

namespace plx::registry {

std::string error_code_text(DWORD code) {
  wchar_t message[512] = {};
  const DWORD chars = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                     message, 512, nullptr);
  std::wstring text(message, chars);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return fmt::format("{} (0x{:08X}) [{}]", static_cast<int>(code), code, strings::to_narrow_utf8(text));
}

}  // namespace plx::registry

namespace {

template <class Value>
bool get_logged(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, Value& value, REGSAM extra_access,
                bool (*get)(HKEY, const wchar_t*, const wchar_t*, Value&, REGSAM)) {
  if (get(root, sub_key, value_name, value, extra_access)) return true;
  const DWORD code = GetLastError();
  if (code != ERROR_FILE_NOT_FOUND) {
    plx::log::Error(REGIS_SITE, "GetValueImpl: cannot get value '{}\\{}', code {}", sub_key ? sub_key : L"",
                    value_name ? value_name : L"", plx::registry::error_code_text(code));
  }
  SetLastError(code);
  return false;
}

}  // namespace

bool GetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, DWORD& value, REGSAM extra_access) {
  return get_logged<DWORD>(root, sub_key, value_name, value, extra_access, &plx::registry::get_dword);
}

bool GetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, std::wstring& value,
                  REGSAM extra_access) {
  return get_logged<std::wstring>(root, sub_key, value_name, value, extra_access, &plx::registry::get_string);
}

bool SetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, DWORD value) {
  if (plx::registry::set_raw(root, sub_key, value_name, &value, sizeof(value), REG_DWORD, 0)) return true;
  const DWORD code = GetLastError();
  plx::log::Error(REGIS_SITE, "SetValueImpl: cannot set value '{}' = '{}', code {}", value_name ? value_name : L"",
                  value, plx::registry::error_code_text(code));
  SetLastError(code);
  return false;
}

bool SetValueImpl(HKEY root, const wchar_t* sub_key, const wchar_t* value_name, const wchar_t* value) {
  if (plx::registry::set_string(root, sub_key, value_name, value, REG_SZ, 0)) return true;
  const DWORD code = GetLastError();
  plx::log::Error(REGIS_SITE, "SetValueImpl: cannot set value '{}' = '{}', code {}", value_name ? value_name : L"",
                  value ? value : L"", plx::registry::error_code_text(code));
  SetLastError(code);
  return false;
}
