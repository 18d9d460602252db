/*
 * Builds, reads and packs security descriptors and edits the ACLs they refer to, in memory the
 * caller supplies. A descriptor has an absolute form holding pointers and a self-relative form
 * holding byte offsets; parts_of turns either into plain pointers, from which the getters, the
 * length and the validity check work. The setters accept the absolute form alone, so the order is
 * to initialise, set the parts, then let MakeSelfRelativeSD pack them into one block. An ACL
 * likewise goes through InitializeAcl before AddAce fills it and GetAce walks it.
 */
#include "platform/security/security_descriptors.h"

#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"

namespace {

// Works for both forms because Revision, Sbz1 and Control have the same offsets in the two
// structs, which differ only after Control. The pointer must not be null.
bool is_self_relative(const void* descriptor) {
  return (static_cast<const SECURITY_DESCRIPTOR*>(descriptor)->Control & SE_SELF_RELATIVE) != 0;
}

// The parts of a descriptor in either form, as pointers into it.
struct descriptor_parts {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL sacl = nullptr;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
};

// The pointers returned lead into the descriptor or to what it refers to, so they last no longer
// than that memory. Callers rule out null first.
descriptor_parts parts_of(PSECURITY_DESCRIPTOR descriptor) {
  descriptor_parts parts;
  if (is_self_relative(descriptor)) {
    auto* r = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(descriptor);
    auto* base = static_cast<BYTE*>(descriptor);
    // Offset 0 means the part is absent, since it would be the header itself. An Owner of 20 gives
    // base + 20, the first byte after the 20-byte header.
    parts.owner = r->Owner ? base + r->Owner : nullptr;
    parts.group = r->Group ? base + r->Group : nullptr;
    parts.sacl = r->Sacl ? reinterpret_cast<PACL>(base + r->Sacl) : nullptr;
    parts.dacl = r->Dacl ? reinterpret_cast<PACL>(base + r->Dacl) : nullptr;
    parts.control = r->Control;
  } else {
    auto* a = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    parts = {a->Owner, a->Group, a->Sacl, a->Dacl, a->Control};
  }
  return parts;
}

// AclSize covers the whole ACL with its unused room, so packing a descriptor copies that room too.
DWORD acl_size(PACL acl) { return acl ? acl->AclSize : 0; }
DWORD sid_size(PSID sid) { return sid ? GetLengthSid(sid) : 0; }

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Null comes back for a null and for a self-relative descriptor alike; the setters test their own
// argument again to choose the error. The self-relative form is refused because its 32-bit offset
// fields are not the pointers the setters store.
SECURITY_DESCRIPTOR* absolute_or_fail(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor) return nullptr;
  if (is_self_relative(descriptor)) return nullptr;
  return static_cast<SECURITY_DESCRIPTOR*>(descriptor);
}

}  // namespace

BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision) {
  if (!descriptor) return fail(ERROR_INVALID_PARAMETER);
  if (revision != SECURITY_DESCRIPTOR_REVISION) return fail(ERROR_UNKNOWN_REVISION);
  // Zeroing leaves no owner, group or ACLs and a clear SE_SELF_RELATIVE bit, which makes the
  // result an absolute descriptor. The buffer must have room for a full SECURITY_DESCRIPTOR.
  std::memset(descriptor, 0, sizeof(SECURITY_DESCRIPTOR));
  static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor || static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision != SECURITY_DESCRIPTOR_REVISION) {
    return fail(ERROR_INVALID_SECURITY_DESCR);
  }
  const descriptor_parts parts = parts_of(descriptor);
  // A missing owner or group passes; one that is there must satisfy IsValidSid.
  for (PSID sid : {parts.owner, parts.group}) {
    if (sid && !IsValidSid(sid)) return fail(ERROR_INVALID_SECURITY_DESCR);
  }
  return TRUE;
}

// The size of the self-relative form, whichever form is given. A 12-byte owner, a 16-byte group
// and no ACLs give 20 + 12 + 16 = 48. MakeSelfRelativeSD needs this sum to match what it writes.
DWORD WINAPI GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor) return 0;
  const descriptor_parts parts = parts_of(descriptor);
  return sizeof(SECURITY_DESCRIPTOR_RELATIVE) + sid_size(parts.owner) + sid_size(parts.group) +
         acl_size(parts.sacl) + acl_size(parts.dacl);
}

BOOL WINAPI GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR descriptor, PSECURITY_DESCRIPTOR_CONTROL control,
                                         LPDWORD revision) {
  if (!descriptor || !control || !revision) return fail(ERROR_INVALID_PARAMETER);
  *control = static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Control;
  *revision = static_cast<SECURITY_DESCRIPTOR*>(descriptor)->Revision;
  return TRUE;
}

namespace {

// Stores the pointer, not a copy, so the ACL must outlive its use through the descriptor. A null
// `acl` with `present` set is a state of its own, which get_acl reports as present and null; for a
// DACL, Windows takes it as full access for everyone, unlike an ACL with no entries.
BOOL set_acl(PSECURITY_DESCRIPTOR descriptor, BOOL present, PACL acl, BOOL defaulted, bool dacl) {
  SECURITY_DESCRIPTOR* a = absolute_or_fail(descriptor);
  if (!a) return fail(descriptor ? ERROR_INVALID_SECURITY_DESCR : ERROR_INVALID_PARAMETER);
  const SECURITY_DESCRIPTOR_CONTROL present_bit = dacl ? SE_DACL_PRESENT : SE_SACL_PRESENT;
  const SECURITY_DESCRIPTOR_CONTROL defaulted_bit = dacl ? SE_DACL_DEFAULTED : SE_SACL_DEFAULTED;
  // Both bits are cleared first so that nothing from an earlier call survives. When `present` is
  // false, `defaulted` has no effect.
  a->Control &= ~(present_bit | defaulted_bit);
  if (present) {
    a->Control |= present_bit;
    if (defaulted) a->Control |= defaulted_bit;
  }
  (dacl ? a->Dacl : a->Sacl) = present ? acl : nullptr;
  return TRUE;
}

// Keeps the caller's pointer as set_acl does. A null `sid` removes the owner or group, while the
// defaulted bit still follows the argument.
BOOL set_sid(PSECURITY_DESCRIPTOR descriptor, PSID sid, BOOL defaulted, bool owner) {
  SECURITY_DESCRIPTOR* a = absolute_or_fail(descriptor);
  if (!a) return fail(descriptor ? ERROR_INVALID_SECURITY_DESCR : ERROR_INVALID_PARAMETER);
  const SECURITY_DESCRIPTOR_CONTROL bit = owner ? SE_OWNER_DEFAULTED : SE_GROUP_DEFAULTED;
  a->Control &= ~bit;
  if (defaulted) a->Control |= bit;
  (owner ? a->Owner : a->Group) = sid;
  return TRUE;
}

BOOL get_acl(PSECURITY_DESCRIPTOR descriptor, LPBOOL present, PACL* acl, LPBOOL defaulted, bool dacl) {
  if (!descriptor || !present || !acl || !defaulted) return fail(ERROR_INVALID_PARAMETER);
  const descriptor_parts parts = parts_of(descriptor);
  *present = (parts.control & (dacl ? SE_DACL_PRESENT : SE_SACL_PRESENT)) != 0;
  *defaulted = (parts.control & (dacl ? SE_DACL_DEFAULTED : SE_SACL_DEFAULTED)) != 0;
  *acl = dacl ? parts.dacl : parts.sacl;
  return TRUE;
}

BOOL get_sid(PSECURITY_DESCRIPTOR descriptor, PSID* sid, LPBOOL defaulted, bool owner) {
  if (!descriptor || !sid || !defaulted) return fail(ERROR_INVALID_PARAMETER);
  const descriptor_parts parts = parts_of(descriptor);
  *sid = owner ? parts.owner : parts.group;
  *defaulted = (parts.control & (owner ? SE_OWNER_DEFAULTED : SE_GROUP_DEFAULTED)) != 0;
  return TRUE;
}

}  // namespace

// In this group of wrappers the last argument picks the part: true for the DACL or owner, false
// for the SACL or group.
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR d, BOOL present, PACL acl, BOOL defaulted) {
  return set_acl(d, present, acl, defaulted, true);
}
BOOL WINAPI SetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR d, BOOL present, PACL acl, BOOL defaulted) {
  return set_acl(d, present, acl, defaulted, false);
}
BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR d, PSID sid, BOOL defaulted) {
  return set_sid(d, sid, defaulted, true);
}
BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR d, PSID sid, BOOL defaulted) {
  return set_sid(d, sid, defaulted, false);
}
BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR d, LPBOOL present, PACL* acl, LPBOOL defaulted) {
  return get_acl(d, present, acl, defaulted, true);
}
BOOL WINAPI GetSecurityDescriptorSacl(PSECURITY_DESCRIPTOR d, LPBOOL present, PACL* acl, LPBOOL defaulted) {
  return get_acl(d, present, acl, defaulted, false);
}
BOOL WINAPI GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR d, PSID* sid, LPBOOL defaulted) {
  return get_sid(d, sid, defaulted, true);
}
BOOL WINAPI GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR d, PSID* sid, LPBOOL defaulted) {
  return get_sid(d, sid, defaulted, false);
}

BOOL WINAPI MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR relative, LPDWORD size) {
  if (!absolute || !size) return fail(ERROR_INVALID_PARAMETER);
  if (is_self_relative(absolute)) return fail(ERROR_BAD_DESCRIPTOR_FORMAT);
  const descriptor_parts parts = parts_of(absolute);
  const DWORD needed = GetSecurityDescriptorLength(absolute);
  // A null buffer or a short one only yields the needed size, so a caller can measure with one
  // call and pack with a second.
  if (!relative || *size < needed) {
    *size = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* out = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(relative);
  auto* base = static_cast<BYTE*>(relative);
  // Offsets left at zero mark the parts that `place` skips as absent.
  std::memset(out, 0, sizeof(*out));
  out->Revision = SECURITY_DESCRIPTOR_REVISION;
  out->Control = parts.control | SE_SELF_RELATIVE;
  DWORD offset = sizeof(SECURITY_DESCRIPTOR_RELATIVE);
  // Appends one part and records its offset. With a 28-byte DACL, a 12-byte owner and nothing
  // else, the DACL lands at 20, the owner at 48, and `offset` ends at 60, equal to `needed`.
  auto place = [&](const void* source, DWORD bytes, DWORD& field) {
    if (!source) return;
    std::memcpy(base + offset, source, bytes);
    field = offset;
    offset += bytes;
  };
  place(parts.sacl, acl_size(parts.sacl), out->Sacl);
  place(parts.dacl, acl_size(parts.dacl), out->Dacl);
  place(parts.owner, sid_size(parts.owner), out->Owner);
  place(parts.group, sid_size(parts.group), out->Group);
  *size = needed;
  return TRUE;
}

BOOL WINAPI InitializeAcl(PACL acl, DWORD length, DWORD revision) {
  // The header must fit, and AclSize is a WORD, hence the upper limit.
  if (!acl || length < sizeof(ACL) || length > 0xFFFF) return fail(ERROR_INVALID_PARAMETER);
  if (revision != ACL_REVISION) return fail(ERROR_UNKNOWN_REVISION);
  acl->AclRevision = static_cast<BYTE>(revision);
  acl->Sbz1 = 0;
  // Rounded down to a multiple of 4: a length of 30 becomes 28.
  acl->AclSize = static_cast<WORD>(length & ~3u);
  acl->AceCount = 0;
  acl->Sbz2 = 0;
  return TRUE;
}

// Hands out a pointer into the ACL, not a copy, so a later AddAce at or before that entry puts
// other bytes under it.
BOOL WINAPI GetAce(PACL acl, DWORD index, LPVOID* ace) {
  if (!acl || !ace || index >= acl->AceCount) return fail(ERROR_INVALID_PARAMETER);
  auto* cursor = reinterpret_cast<BYTE*>(acl) + sizeof(ACL);
  const BYTE* end = reinterpret_cast<BYTE*>(acl) + acl->AclSize;
  // Entries vary in size, so the walk steps over each one before the target. The loop needs no
  // limit: `index` is below AceCount, and each step advances by at least a header or fails at
  // `end`.
  for (DWORD i = 0;; ++i) {
    auto* header = reinterpret_cast<ACE_HEADER*>(cursor);
    if (cursor + sizeof(ACE_HEADER) > end || header->AceSize < sizeof(ACE_HEADER) || cursor + header->AceSize > end) {
      return fail(ERROR_INVALID_ACL);
    }
    if (i == index) {
      *ace = cursor;
      return TRUE;
    }
    cursor += header->AceSize;
  }
}

BOOL WINAPI AddAce(PACL acl, DWORD revision, DWORD start_index, LPVOID ace_list, DWORD length) {
  if (!acl || (!ace_list && length)) return fail(ERROR_INVALID_PARAMETER);
  if (revision < ACL_REVISION || revision < acl->AclRevision) return fail(ERROR_INVALID_PARAMETER);
  auto* base = reinterpret_cast<BYTE*>(acl);
  // Find the end of the entries in use and the byte offset of the insertion point.
  BYTE* cursor = base + sizeof(ACL);
  BYTE* insert = nullptr;
  // The walk goes on after the insertion point is found, because `cursor` must end at the first
  // free byte.
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (i == start_index) insert = cursor;
    const auto* header = reinterpret_cast<ACE_HEADER*>(cursor);
    if (header->AceSize < sizeof(ACE_HEADER) || cursor + header->AceSize > base + acl->AclSize) {
      return fail(ERROR_INVALID_ACL);
    }
    cursor += header->AceSize;
  }
  if (!insert) insert = cursor;  // MAXDWORD or an index past the end: append
  if (cursor + length > base + acl->AclSize) return fail(ERROR_INSUFFICIENT_BUFFER);
  // Count the entries given.
  WORD added = 0;
  // The whole list is checked before any byte moves, so a rejected one leaves the ACL unchanged.
  // The entry sizes must add up to `length` exactly.
  for (DWORD at = 0; at < length; ++added) {
    const auto* header = reinterpret_cast<const ACE_HEADER*>(static_cast<const BYTE*>(ace_list) + at);
    if (header->AceSize < sizeof(ACE_HEADER) || at + header->AceSize > length) return fail(ERROR_INVALID_PARAMETER);
    at += header->AceSize;
  }
  // The old and new places of the tail can overlap, hence memmove. With two 20-byte entries,
  // `start_index` 1 and `length` 24, `insert` is at 28 and `cursor` at 48: 20 bytes move to 52 and
  // the new entry fills 28 to 51.
  std::memmove(insert + length, insert, static_cast<std::size_t>(cursor - insert));
  std::memcpy(insert, ace_list, length);
  acl->AceCount = static_cast<WORD>(acl->AceCount + added);
  return TRUE;
}
