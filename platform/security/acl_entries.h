// Access-control entries described by trustee: who (TRUSTEE_W, a SID or an account name) gets or is refused
// which rights (EXPLICIT_ACCESS_W), and SetEntriesInAclW, which merges such descriptions into an ACL.
//
// SetEntriesInAclW answers an ACL in canonical order: audit entries, explicit deny entries, explicit allow
// entries (the old ACL's other explicit entries after them), each group with its new entries first, then the
// old ACL's inherited entries in their order. Per entry: GRANT_ACCESS merges the rights into the
// trustee's allow entry of the same inheritance (taking up the old ones), DENY_ACCESS likewise into its deny
// entry, SET_ACCESS discards every explicit allow and deny entry of the trustee and adds the allow entry,
// REVOKE_ACCESS discards the trustee's explicit allow, deny and audit entries, SET_AUDIT_SUCCESS and
// SET_AUDIT_FAILURE merge into the trustee's audit entry of that kind; NOT_USED_ACCESS is skipped. Rights are
// kept as given (generic rights are not mapped). Entries apply in the order given, so a later entry sees
// what the earlier ones did.
//
// Trustees by name: the machine's local accounts ("name" or "DOMAIN\name") and CURRENT_USER (the caller's
// effective token's user); other names fail with ERROR_NONE_MAPPED.
//
// Thread safety: pure functions over caller memory (CURRENT_USER reads the calling thread's token); any thread.
#pragma once

#include "platform/security/security_descriptors.h"
#include "platform/base/types.h"

enum TRUSTEE_FORM : int {
  TRUSTEE_IS_SID = 0,
  TRUSTEE_IS_NAME = 1,
  TRUSTEE_BAD_FORM = 2,
  TRUSTEE_IS_OBJECTS_AND_SID = 3,
  TRUSTEE_IS_OBJECTS_AND_NAME = 4,
};
enum TRUSTEE_TYPE : int {
  TRUSTEE_IS_UNKNOWN = 0,
  TRUSTEE_IS_USER = 1,
  TRUSTEE_IS_GROUP = 2,
  TRUSTEE_IS_DOMAIN = 3,
  TRUSTEE_IS_ALIAS = 4,
  TRUSTEE_IS_WELL_KNOWN_GROUP = 5,
  TRUSTEE_IS_DELETED = 6,
  TRUSTEE_IS_INVALID = 7,
  TRUSTEE_IS_COMPUTER = 8,
};
enum MULTIPLE_TRUSTEE_OPERATION : int { NO_MULTIPLE_TRUSTEE = 0, TRUSTEE_IS_IMPERSONATE = 1 };
struct TRUSTEE_W {
  TRUSTEE_W* pMultipleTrustee;
  MULTIPLE_TRUSTEE_OPERATION MultipleTrusteeOperation;
  TRUSTEE_FORM TrusteeForm;
  TRUSTEE_TYPE TrusteeType;
  LPWSTR ptstrName;  // the PSID for TRUSTEE_IS_SID
};
using PTRUSTEE_W = TRUSTEE_W*;
using PACCESS_MASK = ACCESS_MASK*;

enum ACCESS_MODE : int {
  NOT_USED_ACCESS = 0,
  GRANT_ACCESS = 1,
  SET_ACCESS = 2,
  DENY_ACCESS = 3,
  REVOKE_ACCESS = 4,
  SET_AUDIT_SUCCESS = 5,
  SET_AUDIT_FAILURE = 6,
};

// grfInheritance: the inheritance flags of the entry's ACE.
constexpr DWORD NO_INHERITANCE = 0x0;
constexpr DWORD SUB_OBJECTS_ONLY_INHERIT = 0x1;
constexpr DWORD SUB_CONTAINERS_ONLY_INHERIT = 0x2;
constexpr DWORD SUB_CONTAINERS_AND_OBJECTS_INHERIT = 0x3;
constexpr DWORD INHERIT_NO_PROPAGATE = 0x4;
constexpr DWORD INHERIT_ONLY = 0x8;

struct EXPLICIT_ACCESS_W {
  DWORD grfAccessPermissions;
  ACCESS_MODE grfAccessMode;
  DWORD grfInheritance;
  TRUSTEE_W Trustee;
};
using PEXPLICIT_ACCESS_W = EXPLICIT_ACCESS_W*;

// The merged ACL (LocalAlloc; free it with LocalFree) in `*new_acl`; `old_acl` may be NULL, and with no entries
// and no old ACL the answer is an empty ACL. Returns ERROR_SUCCESS, ERROR_INVALID_PARAMETER (no `new_acl`,
// entries missing, an unknown mode or inheritance flag, a trustee form other than SID or name, a result past
// 64 KiB), ERROR_INVALID_SID, ERROR_NONE_MAPPED (an unknown name) or ERROR_INVALID_ACL (a malformed old ACL).
DWORD WINAPI SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL old_acl, PACL* new_acl);
