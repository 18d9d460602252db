// The shared DACL evaluation and the caller's subject.
#include "platform/security/detail/access_check.h"

#include "platform/security/security.h"

namespace plx::platform::detail {

namespace {

thread_local int t_system_depth = 0;

// A query handle of a token of LocalSystem, in session 0.
HANDLE system_token() {
  token_identity who;
  who.kind = token_kind::system;
  who.user = make_sid(5, {18u});
  who.session = 0;
  return open_token_handle(make_token(who, TokenPrimary, SecurityAnonymous), TOKEN_QUERY);
}

bool listed(const std::vector<sid_image>& list, const void* sid) {
  for (const sid_image& s : list) {
    if (sid_equals(s, sid)) return true;
  }
  return false;
}

}  // namespace

bool access_subject::is(const void* sid) const { return listed(allow_and_deny, sid); }

system_scope::system_scope() { ++t_system_depth; }
system_scope::~system_scope() { --t_system_depth; }

access_subject caller_subject() {
  access_subject who;
  HANDLE token = nullptr;
  if (t_system_depth > 0) {
    token = system_token();
  } else if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    token = nullptr;
  }
  HANDLE query = token ? token : GetCurrentProcessToken();
  BYTE buffer[4096];
  DWORD size = 0;
  if (GetTokenInformation(query, TokenUser, buffer, sizeof(buffer), &size)) {
    who.user = sid_image_of(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    who.allow_and_deny.push_back(who.user);
  }
  if (GetTokenInformation(query, TokenGroups, buffer, sizeof(buffer), &size)) {
    const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer);
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      const DWORD a = groups->Groups[i].Attributes;
      if (a & SE_GROUP_USE_FOR_DENY_ONLY) {
        who.deny_only.push_back(sid_image_of(groups->Groups[i].Sid));
      } else if (a & SE_GROUP_ENABLED) {
        who.allow_and_deny.push_back(sid_image_of(groups->Groups[i].Sid));
      }
    }
  }
  if (token) CloseHandle(token);
  return who;
}

ACCESS_MASK dacl_access(const ACL* acl, const access_subject& who, const GENERIC_MAPPING& mapping) {
  if (!acl) return 0x1FFFFF | ACCESS_SYSTEM_SECURITY;
  ACCESS_MASK granted = 0, denied = 0;
  const BYTE* at = reinterpret_cast<const BYTE*>(acl) + sizeof(ACL);
  const BYTE* end = reinterpret_cast<const BYTE*>(acl) + acl->AclSize;
  for (WORD i = 0; i < acl->AceCount && at + sizeof(ACE_HEADER) <= end; ++i) {
    const auto* header = reinterpret_cast<const ACE_HEADER*>(at);
    if (header->AceSize < sizeof(ACCESS_ALLOWED_ACE) || at + header->AceSize > end) break;
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(at);
    const BYTE* sid = reinterpret_cast<const BYTE*>(&ace->SidStart);
    DWORD mask = ace->Mask;
    MapGenericMask(&mask, &mapping);
    if (!(header->AceFlags & INHERIT_ONLY_ACE)) {
      if (header->AceType == ACCESS_ALLOWED_ACE_TYPE && who.is(sid)) {
        granted |= mask & ~denied;
      } else if (header->AceType == ACCESS_DENIED_ACE_TYPE && (who.is(sid) || listed(who.deny_only, sid))) {
        denied |= mask & ~granted;
      }
    }
    at += header->AceSize;
  }
  return granted & ~denied;
}

ACCESS_MASK descriptor_access(PSECURITY_DESCRIPTOR descriptor, const access_subject& who,
                              const GENERIC_MAPPING& mapping) {
  PACL dacl = nullptr;
  PSID owner = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  ACCESS_MASK granted = dacl_access(present ? dacl : nullptr, who, mapping);
  if (owner && who.is(owner)) granted |= READ_CONTROL | WRITE_DAC;
  return granted;
}

}  // namespace plx::platform::detail
