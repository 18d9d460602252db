// The machine's domain membership and the names its computer account has there.
#include <cwchar>

#include <json/json.h>

#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "platform/machine/machine.h"
#include "platform/security/detail/domain_membership.h"
#include "platform/security/secext.h"

namespace plx::platform::detail {

namespace {

std::wstring text_of(const Json::Value& v, const char* name) {
  const Json::Value& m = v[name];
  return m.isString() ? from_utf8(m.asString()) : std::wstring();
}

}  // namespace

std::optional<domain_membership> machine_domain() {
  const machine_profile& p = current_machine().profile();
  const Json::Value& d = p.document["domain"];
  if (!d.isObject()) return std::nullopt;
  domain_membership out;
  out.name = text_of(d, "name");
  if (out.name.empty()) return std::nullopt;
  out.controller = text_of(d, "controller");
  if (out.controller.empty()) out.controller = L"\\\\DC";
  if (out.controller.rfind(L"\\\\", 0) != 0) out.controller = L"\\\\" + out.controller;
  out.sam_name = text_of(d, "sam_name");
  if (out.sam_name.empty()) out.sam_name = upcase(out.name) + L"\\" + upcase(p.computer_name) + L"$";
  out.unique_id = text_of(d, "unique_id");
  const std::wstring sid = text_of(d, "computer_sid");
  if (!sid.empty() && !parse_sid_string(sid, out.computer_sid)) out.computer_sid.clear();
  return out;
}

}  // namespace plx::platform::detail

BOOLEAN WINAPI GetComputerObjectNameW(EXTENDED_NAME_FORMAT format, LPWSTR name, PULONG size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto domain = plx::platform::detail::machine_domain();
  if (!domain) {
    SetLastError(ERROR_NO_SUCH_DOMAIN);
    return FALSE;
  }
  std::wstring text;
  if (format == NameSamCompatible) text = domain->sam_name;
  if (format == NameUniqueId) text = domain->unique_id;
  if (text.empty()) {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  const ULONG need = static_cast<ULONG>(text.size() + 1);
  if (!name || *size < need) {
    *size = need;
    SetLastError(ERROR_MORE_DATA);
    return FALSE;
  }
  std::wmemcpy(name, text.c_str(), need);
  *size = need - 1;
  return TRUE;
}
