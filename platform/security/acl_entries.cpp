// SetEntriesInAclW: explicit-access descriptions merged into an ACL in canonical order.
#include "platform/security/acl_entries.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/security/detail/access_check.h"
#include "platform/security/detail/accounts.h"
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

// One entry of the ACL being built. Entries of layouts other than allow, deny and audit are carried as they
// came (`sid` empty) and never match a trustee.
struct ace {
  BYTE type = 0;
  BYTE flags = 0;
  ACCESS_MASK mask = 0;
  sid_image sid;
  std::vector<BYTE> raw;  // the whole entry, for layouts not rebuilt here

  bool basic() const { return raw.empty(); }
  DWORD size() const { return basic() ? static_cast<DWORD>(8 + sid.size()) : static_cast<DWORD>(raw.size()); }
};

using ace_list = std::vector<ace>;

// The result's sections, in their order.
struct sections {
  ace_list new_audits;
  ace_list old_audits;
  ace_list new_denies;
  ace_list old_denies;
  ace_list new_allows;
  ace_list old_others;  // allow entries and anything else explicit
  ace_list inherited;
};

bool has_sid(BYTE type) {
  return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_DENIED_ACE_TYPE || type == SYSTEM_AUDIT_ACE_TYPE;
}

DWORD read_old(const ACL* acl, sections& out) {
  if (!acl) return ERROR_SUCCESS;
  if (acl->AclSize < sizeof(ACL)) return ERROR_INVALID_ACL;
  const BYTE* at = reinterpret_cast<const BYTE*>(acl) + sizeof(ACL);
  const BYTE* end = reinterpret_cast<const BYTE*>(acl) + acl->AclSize;
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (end - at < static_cast<std::ptrdiff_t>(sizeof(ACE_HEADER))) return ERROR_INVALID_ACL;
    const auto* header = reinterpret_cast<const ACE_HEADER*>(at);
    if (header->AceSize < sizeof(ACE_HEADER) || header->AceSize > end - at) return ERROR_INVALID_ACL;
    ace next;
    next.type = header->AceType;
    next.flags = header->AceFlags;
    if (has_sid(header->AceType) && header->AceSize >= sizeof(ACCESS_ALLOWED_ACE)) {
      const auto* body = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(at);
      const BYTE* sid = reinterpret_cast<const BYTE*>(&body->SidStart);
      const std::size_t room = header->AceSize - 8u;
      if (room < 8 || 8u + 4u * sid[1] > room || !sid_is_valid(sid)) return ERROR_INVALID_ACL;
      next.mask = body->Mask;
      next.sid = sid_image_of(sid);
    } else {
      next.raw.assign(at, at + header->AceSize);
    }
    if (next.flags & INHERITED_ACE) {
      out.inherited.push_back(std::move(next));
    } else if (next.type == ACCESS_DENIED_ACE_TYPE) {
      out.old_denies.push_back(std::move(next));
    } else if (next.type == SYSTEM_AUDIT_ACE_TYPE) {
      out.old_audits.push_back(std::move(next));
    } else {
      out.old_others.push_back(std::move(next));
    }
    at += header->AceSize;
  }
  return ERROR_SUCCESS;
}

DWORD trustee_sid(const TRUSTEE_W& trustee, sid_image& out) {
  if (trustee.MultipleTrusteeOperation != NO_MULTIPLE_TRUSTEE || !trustee.ptstrName) return ERROR_INVALID_PARAMETER;
  if (trustee.TrusteeForm == TRUSTEE_IS_SID) {
    const void* sid = trustee.ptstrName;
    if (!sid_is_valid(sid)) return ERROR_INVALID_SID;
    out = sid_image_of(sid);
    return ERROR_SUCCESS;
  }
  if (trustee.TrusteeForm != TRUSTEE_IS_NAME) return ERROR_INVALID_PARAMETER;
  const std::wstring_view name = trustee.ptstrName;
  if (plx::platform::iequals(name, L"CURRENT_USER")) {
    out = caller_subject().user;
    return out.empty() ? ERROR_NONE_MAPPED : ERROR_SUCCESS;
  }
  const std::optional<account> who = find_account(name);
  if (!who) return ERROR_NONE_MAPPED;
  out = who->sid;
  return ERROR_SUCCESS;
}

bool names(const ace& a, const sid_image& sid) { return a.basic() && a.sid == sid; }

// Adds `mask` to the trustee's entry of this type and flags in `fresh`, taking up the matching entries of
// `old` into it; appends a new entry when `fresh` has none.
void merge(ace_list& fresh, ace_list& old, BYTE type, BYTE flags, ACCESS_MASK mask, const sid_image& sid) {
  auto same = [&](const ace& a) { return names(a, sid) && a.type == type && a.flags == flags; };
  for (const ace& a : old) {
    if (same(a)) mask |= a.mask;
  }
  std::erase_if(old, same);
  for (ace& a : fresh) {
    if (same(a)) {
      a.mask |= mask;
      return;
    }
  }
  ace next;
  next.type = type;
  next.flags = flags;
  next.mask = mask;
  next.sid = sid;
  fresh.push_back(std::move(next));
}

void drop_explicit(sections& s, const sid_image& sid, bool audits_too) {
  auto of_trustee = [&](const ace& a) {
    return names(a, sid) && (a.type != SYSTEM_AUDIT_ACE_TYPE || audits_too);
  };
  for (ace_list* list : {&s.new_audits, &s.old_audits, &s.new_denies, &s.old_denies, &s.new_allows, &s.old_others}) {
    std::erase_if(*list, of_trustee);
  }
}

DWORD apply(const EXPLICIT_ACCESS_W& e, sections& s) {
  if (e.grfAccessMode == NOT_USED_ACCESS) return ERROR_SUCCESS;
  if (e.grfAccessMode < GRANT_ACCESS || e.grfAccessMode > SET_AUDIT_FAILURE) return ERROR_INVALID_PARAMETER;
  if (e.grfInheritance & ~0xFu) return ERROR_INVALID_PARAMETER;
  sid_image sid;
  if (const DWORD rc = trustee_sid(e.Trustee, sid); rc != ERROR_SUCCESS) return rc;
  const auto flags = static_cast<BYTE>(e.grfInheritance);
  const ACCESS_MASK mask = e.grfAccessPermissions;
  switch (e.grfAccessMode) {
    case GRANT_ACCESS:
      merge(s.new_allows, s.old_others, ACCESS_ALLOWED_ACE_TYPE, flags, mask, sid);
      break;
    case DENY_ACCESS:
      merge(s.new_denies, s.old_denies, ACCESS_DENIED_ACE_TYPE, flags, mask, sid);
      break;
    case SET_ACCESS:
      drop_explicit(s, sid, false);
      merge(s.new_allows, s.old_others, ACCESS_ALLOWED_ACE_TYPE, flags, mask, sid);
      break;
    case REVOKE_ACCESS:
      drop_explicit(s, sid, true);
      break;
    default: {
      const BYTE kind = e.grfAccessMode == SET_AUDIT_SUCCESS ? SUCCESSFUL_ACCESS_ACE_FLAG : FAILED_ACCESS_ACE_FLAG;
      merge(s.new_audits, s.old_audits, SYSTEM_AUDIT_ACE_TYPE, static_cast<BYTE>(flags | kind), mask, sid);
      break;
    }
  }
  return ERROR_SUCCESS;
}

void write_ace(const ace& a, BYTE* out) {
  if (!a.basic()) {
    std::memcpy(out, a.raw.data(), a.raw.size());
    return;
  }
  ACE_HEADER header{a.type, a.flags, static_cast<WORD>(a.size())};
  std::memcpy(out, &header, sizeof(header));
  std::memcpy(out + sizeof(header), &a.mask, sizeof(a.mask));
  std::memcpy(out + 8, a.sid.data(), a.sid.size());
}

DWORD build(const sections& s, BYTE revision, PACL* result) {
  const ace_list* order[] = {&s.new_audits, &s.old_audits, &s.new_denies, &s.old_denies,
                             &s.new_allows, &s.old_others, &s.inherited};
  std::size_t size = sizeof(ACL);
  std::size_t count = 0;
  for (const ace_list* list : order) {
    for (const ace& a : *list) size += a.size();
    count += list->size();
  }
  if (size > 0xFFFC) return ERROR_INVALID_PARAMETER;
  auto* acl = static_cast<PACL>(LocalAlloc(LMEM_ZEROINIT, size));
  if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
  acl->AclRevision = revision;
  acl->AclSize = static_cast<WORD>(size);
  acl->AceCount = static_cast<WORD>(count);
  BYTE* at = reinterpret_cast<BYTE*>(acl) + sizeof(ACL);
  for (const ace_list* list : order) {
    for (const ace& a : *list) {
      write_ace(a, at);
      at += a.size();
    }
  }
  *result = acl;
  return ERROR_SUCCESS;
}

}  // namespace

}  // namespace plx::platform::detail

DWORD WINAPI SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL old_acl, PACL* new_acl) {
  using namespace plx::platform::detail;
  if (!new_acl || (count && !entries)) return ERROR_INVALID_PARAMETER;
  sections s;
  if (const DWORD rc = read_old(old_acl, s); rc != ERROR_SUCCESS) return rc;
  for (ULONG i = 0; i < count; ++i) {
    if (const DWORD rc = apply(entries[i], s); rc != ERROR_SUCCESS) return rc;
  }
  const BYTE revision = old_acl && old_acl->AclRevision > ACL_REVISION ? old_acl->AclRevision : ACL_REVISION;
  return build(s, revision, new_acl);
}
