// Inheritance of access-control entries (see inherited_descriptor.h).
#include "platform/security/detail/inherited_descriptor.h"

#include <cstring>

#include "platform/base/errors.h"
#include "platform/security/detail/security_token.h"
#include "platform/security/security.h"

namespace plx::platform::detail {

namespace {

constexpr ACCESS_MASK k_generic_bits = GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL;
constexpr BYTE k_inheritance_bits = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | NO_PROPAGATE_INHERIT_ACE |
                                    INHERIT_ONLY_ACE;

struct creator {
  sid_image owner;
  sid_image group;
  sid_image user;
};

// Who the new object belongs to: the caller's token owner (Administrators for a full administrator and for
// LocalSystem, else the user) and primary group.
creator creator_of_caller() {
  const auto token = effective_token();
  creator c;
  c.user = token->user;
  const bool full = full_administrator(token->kind);
  c.owner = full ? make_sid(5, {32, 544}) : token->user;
  c.group = token->kind == token_kind::system || token->kind == token_kind::service
                ? make_sid(5, {18})
                : sid_with_rid(machine_domain_sid(), 513);
  return c;
}

void add_entry(std::vector<BYTE>& entries, WORD& count, BYTE type, BYTE flags, ACCESS_MASK mask, const BYTE* sid,
               std::size_t sid_size) {
  const std::size_t size = sizeof(ACE_HEADER) + sizeof(ACCESS_MASK) + sid_size;
  const std::size_t at = entries.size();
  entries.resize(at + size);
  ACE_HEADER header{type, flags, static_cast<WORD>(size)};
  std::memcpy(entries.data() + at, &header, sizeof header);
  std::memcpy(entries.data() + at + sizeof header, &mask, sizeof mask);
  std::memcpy(entries.data() + at + sizeof header + sizeof mask, sid, sid_size);
  ++count;
}

std::vector<BYTE> make_acl(const std::vector<BYTE>& entries, WORD count) {
  std::vector<BYTE> acl(sizeof(ACL) + entries.size());
  ACL header{ACL_REVISION, 0, static_cast<WORD>(acl.size()), count, 0};
  std::memcpy(acl.data(), &header, sizeof header);
  std::memcpy(acl.data() + sizeof header, entries.data(), entries.size());
  return acl;
}

// The entries a child takes from its parent's DACL, as Windows computes them: a file takes the
// object-inherit entries; a folder the container-inherit ones (and keeps passing on both kinds unless
// no-propagate says otherwise) and carries object-inherit-only entries on, inherit-only, for its files.
// An entry that both applies to the child and passes on, and names CREATOR OWNER or CREATOR GROUP or
// generic rights, splits in two: one for the child (the creator's SIDs, the rights mapped) and an
// inherit-only one that passes on the original.
std::vector<BYTE> inherited_acl(PACL parent, bool container, const creator& who, const GENERIC_MAPPING& mapping,
                                WORD& count) {
  const sid_image creator_owner = make_sid(3, {0});
  const sid_image creator_group = make_sid(3, {1});
  std::vector<BYTE> entries;
  count = 0;
  for (DWORD i = 0; i < parent->AceCount; ++i) {
    void* raw = nullptr;
    if (!GetAce(parent, i, &raw)) break;
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
    const BYTE type = ace->Header.AceType;
    if (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE) continue;
    const BYTE flags = ace->Header.AceFlags;
    const bool oi = flags & OBJECT_INHERIT_ACE, ci = flags & CONTAINER_INHERIT_ACE;
    const bool np = flags & NO_PROPAGATE_INHERIT_ACE;
    const BYTE* sid = reinterpret_cast<const BYTE*>(&ace->SidStart);
    const std::size_t sid_size = GetLengthSid(const_cast<BYTE*>(sid));
    const bool applies = container ? ci : oi;
    // What the child passes on: only a folder passes anything, and no-propagate stops it.
    BYTE passes = 0;
    if (container && !np) passes = flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    if (!applies && !passes) continue;
    const BYTE inherited = static_cast<BYTE>((flags & ~k_inheritance_bits) | INHERITED_ACE);
    if (!applies) {
      add_entry(entries, count, type, inherited | passes | INHERIT_ONLY_ACE, ace->Mask, sid, sid_size);
      continue;
    }
    const bool is_creator = sid_equals(creator_owner, sid) || sid_equals(creator_group, sid);
    const bool generic = (ace->Mask & k_generic_bits) != 0;
    ACCESS_MASK mask = ace->Mask;
    MapGenericMask(&mask, &mapping);
    const sid_image& own = sid_equals(creator_owner, sid) ? who.owner : who.group;
    const BYTE* child_sid = is_creator ? own.data() : sid;
    const std::size_t child_sid_size = is_creator ? own.size() : sid_size;
    if (passes && (is_creator || generic)) {
      add_entry(entries, count, type, inherited, mask, child_sid, child_sid_size);
      add_entry(entries, count, type, inherited | passes | INHERIT_ONLY_ACE, ace->Mask, sid, sid_size);
    } else {
      add_entry(entries, count, type, inherited | passes, passes ? ace->Mask : mask, child_sid, child_sid_size);
    }
  }
  return entries;
}

}  // namespace

bool inherited_descriptor(const descriptor_bytes& parent_sd, bool container, const GENERIC_MAPPING& mapping,
                          descriptor_bytes& out) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL parent = nullptr;
  auto* sd = const_cast<BYTE*>(parent_sd.data());
  if (!GetSecurityDescriptorDacl(sd, &present, &parent, &defaulted) || !present || !parent) return false;
  const creator who = creator_of_caller();
  WORD count = 0;
  std::vector<BYTE> entries = inherited_acl(parent, container, who, mapping, count);
  SECURITY_DESCRIPTOR_CONTROL control = SE_DACL_AUTO_INHERITED;
  if (count == 0) {
    const sid_image system = make_sid(5, {18});
    add_entry(entries, count, ACCESS_ALLOWED_ACE_TYPE, 0, mapping.GenericAll, who.owner.data(), who.owner.size());
    add_entry(entries, count, ACCESS_ALLOWED_ACE_TYPE, 0, mapping.GenericAll, system.data(), system.size());
    control = 0;
  }
  const std::vector<BYTE> acl = make_acl(entries, count);
  SECURITY_DESCRIPTOR absolute{};
  InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&absolute, const_cast<BYTE*>(who.owner.data()), FALSE);
  SetSecurityDescriptorGroup(&absolute, const_cast<BYTE*>(who.group.data()), FALSE);
  SetSecurityDescriptorDacl(&absolute, TRUE, reinterpret_cast<PACL>(const_cast<BYTE*>(acl.data())), FALSE);
  absolute.Control |= control;
  DWORD size = 0;
  MakeSelfRelativeSD(&absolute, nullptr, &size);
  out.assign(size, 0);
  return MakeSelfRelativeSD(&absolute, out.data(), &size) != FALSE;
}

}  // namespace plx::platform::detail
