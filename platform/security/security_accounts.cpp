// Well-known SIDs and the names of the accounts this machine knows.
#include <cstring>
#include <cwchar>

#include "platform/security/detail/accounts.h"
#include "platform/security/detail/domain_membership.h"
#include "platform/security/detail/security_token.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform::detail;
using plx::platform::upcase;

namespace {

// The SID of a well-known type; false when the type is not supported or needs a domain that is not one.
bool well_known(WELL_KNOWN_SID_TYPE type, PSID domain, sid_image& out) {
  switch (type) {
    case WinNullSid: out = make_sid(0, {0}); return true;
    case WinWorldSid: out = make_sid(1, {0}); return true;
    case WinLocalSid: out = make_sid(2, {0}); return true;
    case WinCreatorOwnerSid: out = make_sid(3, {0}); return true;
    case WinCreatorGroupSid: out = make_sid(3, {1}); return true;
    case WinCreatorOwnerRightsSid: out = make_sid(3, {4}); return true;
    case WinNtAuthoritySid: out = make_sid(5, {}); return true;
    case WinNetworkSid: out = make_sid(5, {2}); return true;
    case WinBatchSid: out = make_sid(5, {3}); return true;
    case WinInteractiveSid: out = make_sid(5, {4}); return true;
    case WinServiceSid: out = make_sid(5, {6}); return true;
    case WinAnonymousSid: out = make_sid(5, {7}); return true;
    case WinSelfSid: out = make_sid(5, {10}); return true;
    case WinAuthenticatedUserSid: out = make_sid(5, {11}); return true;
    case WinRestrictedCodeSid: out = make_sid(5, {12}); return true;
    case WinThisOrganizationSid: out = make_sid(5, {15}); return true;
    case WinLocalSystemSid: out = make_sid(5, {18}); return true;
    case WinLocalServiceSid: out = make_sid(5, {19}); return true;
    case WinNetworkServiceSid: out = make_sid(5, {20}); return true;
    case WinNTLMAuthenticationSid: out = make_sid(5, {64, 10}); return true;
    case WinBuiltinDomainSid: out = make_sid(5, {32}); return true;
    case WinBuiltinAdministratorsSid: out = make_sid(5, {32, 544}); return true;
    case WinBuiltinUsersSid: out = make_sid(5, {32, 545}); return true;
    case WinBuiltinGuestsSid: out = make_sid(5, {32, 546}); return true;
    case WinBuiltinPowerUsersSid: out = make_sid(5, {32, 547}); return true;
    case WinBuiltinAccountOperatorsSid: out = make_sid(5, {32, 548}); return true;
    case WinBuiltinSystemOperatorsSid: out = make_sid(5, {32, 549}); return true;
    case WinBuiltinPrintOperatorsSid: out = make_sid(5, {32, 550}); return true;
    case WinBuiltinBackupOperatorsSid: out = make_sid(5, {32, 551}); return true;
    case WinBuiltinReplicatorSid: out = make_sid(5, {32, 552}); return true;
    case WinBuiltinRemoteDesktopUsersSid: out = make_sid(5, {32, 555}); return true;
    case WinBuiltinNetworkConfigurationOperatorsSid: out = make_sid(5, {32, 556}); return true;
    case WinUntrustedLabelSid: out = make_sid(16, {SECURITY_MANDATORY_UNTRUSTED_RID}); return true;
    case WinLowLabelSid: out = make_sid(16, {SECURITY_MANDATORY_LOW_RID}); return true;
    case WinMediumLabelSid: out = make_sid(16, {SECURITY_MANDATORY_MEDIUM_RID}); return true;
    case WinHighLabelSid: out = make_sid(16, {SECURITY_MANDATORY_HIGH_RID}); return true;
    case WinSystemLabelSid: out = make_sid(16, {SECURITY_MANDATORY_SYSTEM_RID}); return true;
    case WinAccountAdministratorSid:
    case WinAccountGuestSid: {
      sid_image base;
      if (domain) {
        // An account domain is S-1-5-21 and three more sub-authorities.
        const auto* d = static_cast<const SID*>(domain);
        if (!sid_is_valid(d) || d->SubAuthorityCount != 4 || d->SubAuthority[0] != SECURITY_NT_NON_UNIQUE) {
          return false;
        }
        base.assign(static_cast<const BYTE*>(domain), static_cast<const BYTE*>(domain) + 8 + 4 * 4);
      } else {
        base = machine_domain_sid();
      }
      out = sid_with_rid(base, type == WinAccountAdministratorSid ? DOMAIN_USER_RID_ADMIN : DOMAIN_USER_RID_GUEST);
      return true;
    }
    default: return false;
  }
}

struct builtin_account {
  const wchar_t* sid;
  const wchar_t* name;
  const wchar_t* domain;
  SID_NAME_USE use;
};

constexpr builtin_account k_accounts[] = {
    {L"S-1-0-0", L"NULL SID", L"", SidTypeWellKnownGroup},
    {L"S-1-1-0", L"Everyone", L"", SidTypeWellKnownGroup},
    {L"S-1-2-0", L"LOCAL", L"", SidTypeWellKnownGroup},
    {L"S-1-2-1", L"CONSOLE LOGON", L"", SidTypeWellKnownGroup},
    {L"S-1-3-0", L"CREATOR OWNER", L"", SidTypeWellKnownGroup},
    {L"S-1-3-1", L"CREATOR GROUP", L"", SidTypeWellKnownGroup},
    {L"S-1-3-4", L"OWNER RIGHTS", L"", SidTypeWellKnownGroup},
    {L"S-1-5-2", L"NETWORK", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-3", L"BATCH", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-4", L"INTERACTIVE", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-6", L"SERVICE", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-7", L"ANONYMOUS LOGON", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-10", L"SELF", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-11", L"Authenticated Users", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-12", L"RESTRICTED", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-15", L"This Organization", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-18", L"SYSTEM", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-19", L"LOCAL SERVICE", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-20", L"NETWORK SERVICE", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-64-10", L"NTLM Authentication", L"NT AUTHORITY", SidTypeWellKnownGroup},
    {L"S-1-5-32", L"BUILTIN", L"BUILTIN", SidTypeDomain},
    {L"S-1-5-32-544", L"Administrators", L"BUILTIN", SidTypeAlias},
    {L"S-1-5-32-545", L"Users", L"BUILTIN", SidTypeAlias},
    {L"S-1-5-32-546", L"Guests", L"BUILTIN", SidTypeAlias},
    {L"S-1-5-32-547", L"Power Users", L"BUILTIN", SidTypeAlias},
    {L"S-1-5-32-551", L"Backup Operators", L"BUILTIN", SidTypeAlias},
    {L"S-1-5-32-555", L"Remote Desktop Users", L"BUILTIN", SidTypeAlias},
    {L"S-1-16-0", L"Untrusted Mandatory Level", L"Mandatory Label", SidTypeLabel},
    {L"S-1-16-4096", L"Low Mandatory Level", L"Mandatory Label", SidTypeLabel},
    {L"S-1-16-8192", L"Medium Mandatory Level", L"Mandatory Label", SidTypeLabel},
    {L"S-1-16-12288", L"High Mandatory Level", L"Mandatory Label", SidTypeLabel},
    {L"S-1-16-16384", L"System Mandatory Level", L"Mandatory Label", SidTypeLabel},
};

bool is_local_system_name(LPCWSTR system_name) {
  if (!system_name || !*system_name) return true;
  std::wstring_view n(system_name);
  if (n.starts_with(L"\\\\")) n.remove_prefix(2);
  return plx::platform::iequals(n, plx::platform::current_machine().profile().computer_name);
}

}  // namespace

BOOL WINAPI CreateWellKnownSid(WELL_KNOWN_SID_TYPE type, PSID domain, PSID sid, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sid_image image;
  if (!well_known(type, domain, image)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!sid || *size < image.size()) {
    *size = static_cast<DWORD>(image.size());
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(sid, image.data(), image.size());
  *size = static_cast<DWORD>(image.size());
  return TRUE;
}

BOOL WINAPI IsWellKnownSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  if (!sid_is_valid(sid)) return FALSE;
  sid_image image;
  if (type == WinAccountAdministratorSid || type == WinAccountGuestSid) {
    // Any account domain's Administrator or Guest is that well-known account.
    const auto* s = static_cast<const SID*>(sid);
    if (s->SubAuthorityCount != 5) return FALSE;
    sid_image domain(static_cast<const BYTE*>(sid), static_cast<const BYTE*>(sid) + 8 + 16);
    domain[1] = 4;
    if (!well_known(type, domain.data(), image)) return FALSE;
  } else if (!well_known(type, nullptr, image)) {
    return FALSE;
  }
  return sid_equals(image, sid) ? TRUE : FALSE;
}

BOOL WINAPI LookupAccountSidW(LPCWSTR system_name, PSID sid, LPWSTR name, LPDWORD name_chars, LPWSTR domain,
                              LPDWORD domain_chars, PSID_NAME_USE use) {
  if (!name_chars || !domain_chars || !use) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  if (!sid_is_valid(sid)) {
    SetLastError(ERROR_INVALID_SID);
    return FALSE;
  }
  if (!is_local_system_name(system_name)) {
    SetLastError(ERROR_BAD_NETPATH);
    return FALSE;
  }
  const auto& profile = plx::platform::current_machine().profile();
  std::wstring account_name, account_domain;
  SID_NAME_USE account_use = SidTypeUnknown;
  const std::wstring text = sid_string(static_cast<const SID*>(sid));
  if (sid_equals(profile_user_sid(), sid)) {
    account_name = profile.user_name;
    account_domain = upcase(profile.computer_name);
    account_use = SidTypeUser;
  } else if (sid_equals(machine_domain_sid(), sid)) {
    account_name = account_domain = upcase(profile.computer_name);
    account_use = SidTypeDomain;
  } else if (sid_equals(sid_with_rid(machine_domain_sid(), DOMAIN_USER_RID_ADMIN), sid) ||
             sid_equals(sid_with_rid(machine_domain_sid(), DOMAIN_USER_RID_GUEST), sid)) {
    const DWORD rid = static_cast<const SID*>(sid)->SubAuthority[4];
    account_name = rid == DOMAIN_USER_RID_ADMIN ? L"Administrator" : L"Guest";
    account_domain = upcase(profile.computer_name);
    account_use = SidTypeUser;
  } else {
    for (const builtin_account& a : k_accounts) {
      if (text == a.sid) {
        account_name = a.name;
        account_domain = a.domain;
        account_use = a.use;
        break;
      }
    }
    // The further local users of the profile.
    if (account_name.empty()) {
      if (const auto user = find_account(sid_image_of(sid))) {
        account_name = user->name;
        account_domain = user->domain;
        account_use = SidTypeUser;
      }
    }
    if (account_name.empty()) {
      SetLastError(ERROR_NONE_MAPPED);
      return FALSE;
    }
  }
  const DWORD need_name = static_cast<DWORD>(account_name.size() + 1);
  const DWORD need_domain = static_cast<DWORD>(account_domain.size() + 1);
  if (!name || !domain || *name_chars < need_name || *domain_chars < need_domain) {
    *name_chars = need_name;
    *domain_chars = need_domain;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::wmemcpy(name, account_name.c_str(), need_name);
  std::wmemcpy(domain, account_domain.c_str(), need_domain);
  *name_chars = need_name - 1;
  *domain_chars = need_domain - 1;
  *use = account_use;
  return TRUE;
}

BOOL WINAPI LookupAccountNameW(LPCWSTR system_name, LPCWSTR account_name, PSID sid, LPDWORD sid_bytes,
                               LPWSTR domain, LPDWORD domain_chars, PSID_NAME_USE use) {
  if (!account_name || !sid_bytes || !domain_chars || !use) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!is_local_system_name(system_name)) {
    SetLastError(ERROR_BAD_NETPATH);
    return FALSE;
  }
  const auto& profile = plx::platform::current_machine().profile();
  const std::wstring computer = upcase(profile.computer_name);
  std::wstring_view name(account_name);
  std::wstring_view qualifier;
  if (const std::size_t slash = name.find(L'\\'); slash != std::wstring_view::npos) {
    qualifier = name.substr(0, slash);
    name.remove_prefix(slash + 1);
  }
  const bool local_qualifier = qualifier.empty() || plx::platform::iequals(qualifier, profile.computer_name);
  sid_image found;
  std::wstring found_domain;
  SID_NAME_USE found_use = SidTypeUser;
  if (local_qualifier && plx::platform::iequals(name, profile.computer_name)) {
    found = machine_domain_sid();
    found_domain = computer;
    found_use = SidTypeDomain;
  } else if (local_qualifier && (plx::platform::iequals(name, L"Administrator") ||
                                 plx::platform::iequals(name, L"Guest"))) {
    const bool admin = plx::platform::iequals(name, L"Administrator");
    found = sid_with_rid(machine_domain_sid(), admin ? DOMAIN_USER_RID_ADMIN : DOMAIN_USER_RID_GUEST);
    found_domain = computer;
  } else if (const auto user = find_account(std::wstring_view(account_name))) {
    found = user->sid;
    found_domain = upcase(user->domain);
  } else if (const auto joined = machine_domain();
             joined && !joined->computer_sid.empty() &&
             (plx::platform::iequals(std::wstring_view(account_name), joined->sam_name) ||
              (plx::platform::iequals(qualifier, joined->name) &&
               plx::platform::iequals(name, upcase(profile.computer_name) + L"$")))) {
    // The computer's account in the domain it is joined to.
    found = joined->computer_sid;
    found_domain = upcase(joined->name);
    found_use = SidTypeComputer;
  } else {
    SetLastError(ERROR_NONE_MAPPED);
    return FALSE;
  }
  const DWORD need_sid = static_cast<DWORD>(found.size());
  const DWORD need_domain = static_cast<DWORD>(found_domain.size() + 1);
  if (!sid || !domain || *sid_bytes < need_sid || *domain_chars < need_domain) {
    *sid_bytes = need_sid;
    *domain_chars = need_domain;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(sid, found.data(), found.size());
  std::wmemcpy(domain, found_domain.c_str(), need_domain);
  *sid_bytes = need_sid;
  *domain_chars = need_domain - 1;
  *use = found_use;
  return TRUE;
}
