// SID holders, their texts and their accounts.
#include "system/processes/security/sid.h"

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"

namespace plx::systools {

Sid Sid::FromString(const std::wstring& text) {
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(text.c_str(), &sid)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), L"ConvertStringSidToSidW: {}",
                            text);
  }
  return Sid(sid, [](PSID s) { LocalFree(s); });
}

Sid Sid::FromAuthority(SID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD first, DWORD second) {
  PSID sid = nullptr;
  if (!AllocateAndInitializeSid(&authority, count, first, second, 0, 0, 0, 0, 0, 0, &sid)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "AllocateAndInitializeSid");
  }
  return Sid(sid, [](PSID s) { FreeSid(s); });
}

std::wstring Sid::ToString() const {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(get(), &text)) throw exceptions::error(static_cast<int>(GetLastError()), "ConvertSidToStringSidW");
  std::wstring out = text;
  LocalFree(text);
  return out;
}

bool Sid::IsServiceAccount() const {
  for (const DWORD rid : {SECURITY_LOCAL_SYSTEM_RID, SECURITY_LOCAL_SERVICE_RID, SECURITY_NETWORK_SERVICE_RID}) {
    const Sid account = FromAuthority(SECURITY_NT_AUTHORITY, 1, rid);
    if (EqualSid(get(), account.get())) return true;
  }
  return false;
}

std::pair<std::wstring, std::wstring> Sid::LookupAccount() const {
  DWORD name_length = 0, domain_length = 0;
  SID_NAME_USE use{};
  if (LookupAccountSidW(nullptr, get(), nullptr, &name_length, nullptr, &domain_length, &use)) return {};
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    throw exceptions::error(static_cast<int>(GetLastError()), "LookupAccountSidW");
  }
  std::wstring name(name_length, L'\0'), domain(domain_length, L'\0');
  if (!LookupAccountSidW(nullptr, get(), name.data(), &name_length, domain.data(), &domain_length, &use)) {
    throw exceptions::error(static_cast<int>(GetLastError()), "LookupAccountSidW");
  }
  name.resize(name_length);
  domain.resize(domain_length);
  return {name, domain};
}

std::wstring Sid::GetAccountName() const { return LookupAccount().first; }

}  // namespace plx::systools
