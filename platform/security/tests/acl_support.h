// Helpers of the security tests: ACLs as short text (one "<type>[(<flags>)]:<mask>:<sid>" per entry, in order,
// separated by spaces; type A (allow), D (deny), U (audit) or ?; flags and mask in hex), SIDs as text, and
// explicit-access entries for a SID.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <cwchar>
#include <string>

#include "platform/security/acl_entries.h"
#include "platform/memory/memory.h"
#include "platform/security/security.h"
#include "platform/security/security_descriptors.h"

namespace plx::testing {

inline std::wstring sid_text(PSID sid) {
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"?";
  std::wstring out = text;
  LocalFree(text);
  return out;
}

inline std::wstring acl_text(PACL acl) {
  if (!acl) return L"<null>";
  std::wstring out;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) return out + L" <bad>";
    const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const BYTE type = ace->Header.AceType;
    wchar_t head[32];
    const wchar_t* letter = type == ACCESS_ALLOWED_ACE_TYPE  ? L"A"
                            : type == ACCESS_DENIED_ACE_TYPE ? L"D"
                            : type == SYSTEM_AUDIT_ACE_TYPE  ? L"U"
                                                             : L"?";
    if (ace->Header.AceFlags) {
      std::swprintf(head, 32, L"%ls(%x):0x%x:", letter, ace->Header.AceFlags, ace->Mask);
    } else {
      std::swprintf(head, 32, L"%ls:0x%x:", letter, ace->Mask);
    }
    if (!out.empty()) out += L' ';
    out += head;
    out += sid_text(const_cast<DWORD*>(&ace->SidStart));
  }
  return out;
}

inline EXPLICIT_ACCESS_W explicit_for(PSID sid, ACCESS_MODE mode, ACCESS_MASK mask,
                                      DWORD inheritance = NO_INHERITANCE) {
  EXPLICIT_ACCESS_W e{};
  e.grfAccessPermissions = mask;
  e.grfAccessMode = mode;
  e.grfInheritance = inheritance;
  e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  e.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  e.Trustee.ptstrName = static_cast<LPWSTR>(sid);
  return e;
}

}  // namespace plx::testing
