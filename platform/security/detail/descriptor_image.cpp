// Stored security descriptor images: validation, part replacement and Get*SecurityInfo answers.
#include "platform/security/detail/descriptor_image.h"

#include <cstring>

#include "platform/base/errors.h"
#include "platform/memory/memory.h"

namespace plx::platform::detail {

bool well_formed_descriptor(const BYTE* sd, std::size_t size) {
  if (size < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return false;
  SECURITY_DESCRIPTOR_RELATIVE h;
  std::memcpy(&h, sd, sizeof(h));
  if (h.Revision != SECURITY_DESCRIPTOR_REVISION || !(h.Control & SE_SELF_RELATIVE)) return false;
  auto sid_fits = [&](DWORD at) {
    if (at == 0) return true;
    if (at > size || size - at < 8) return false;
    return sd[at] == SID_REVISION && sd[at + 1] <= SID_MAX_SUB_AUTHORITIES && size - at >= 8u + 4u * sd[at + 1];
  };
  auto acl_fits = [&](DWORD at) {
    if (at == 0) return true;
    if (at > size || size - at < sizeof(ACL)) return false;
    ACL acl;
    std::memcpy(&acl, sd + at, sizeof(acl));
    return acl.AclSize >= sizeof(ACL) && size - at >= acl.AclSize;
  };
  return sid_fits(h.Owner) && sid_fits(h.Group) && acl_fits(h.Sacl) && acl_fits(h.Dacl);
}

bool self_relative_image(PSECURITY_DESCRIPTOR descriptor, descriptor_bytes& out, DWORD& error) {
  error = ERROR_INVALID_SECURITY_DESCR;
  if (!descriptor || !IsValidSecurityDescriptor(descriptor)) return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const DWORD size = GetSecurityDescriptorLength(descriptor);
  if (control & SE_SELF_RELATIVE) {
    const auto* p = static_cast<const BYTE*>(descriptor);
    out.assign(p, p + size);
    if (!well_formed_descriptor(out)) return false;
    error = ERROR_SUCCESS;
    return true;
  }
  out.resize(size);
  DWORD written = size;
  if (!MakeSelfRelativeSD(descriptor, out.data(), &written)) return false;
  error = ERROR_SUCCESS;
  return true;
}

namespace {

// The parts of a descriptor in either form, pointing into it.
struct parts {
  PSID owner = nullptr;
  PSID group = nullptr;
  PACL dacl = nullptr;
  PACL sacl = nullptr;
  BOOL dacl_present = FALSE;
  BOOL sacl_present = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
};

parts parts_of(PSECURITY_DESCRIPTOR sd) {
  parts p;
  BOOL defaulted = FALSE;
  DWORD revision = 0;
  GetSecurityDescriptorOwner(sd, &p.owner, &defaulted);
  GetSecurityDescriptorGroup(sd, &p.group, &defaulted);
  GetSecurityDescriptorDacl(sd, &p.dacl_present, &p.dacl, &defaulted);
  GetSecurityDescriptorSacl(sd, &p.sacl_present, &p.sacl, &defaulted);
  GetSecurityDescriptorControl(sd, &p.control, &revision);
  return p;
}

}  // namespace

DWORD replace_descriptor_parts(const descriptor_bytes& current, SECURITY_INFORMATION info, PSID owner, PSID group,
                               PACL dacl, PACL sacl, descriptor_bytes& out) {
  const parts old = parts_of(const_cast<BYTE*>(current.data()));
  SECURITY_DESCRIPTOR next{};
  InitializeSecurityDescriptor(&next, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&next, (info & OWNER_SECURITY_INFORMATION) ? owner : old.owner, FALSE);
  SetSecurityDescriptorGroup(&next, (info & GROUP_SECURITY_INFORMATION) ? group : old.group, FALSE);
  if (info & DACL_SECURITY_INFORMATION) {
    SetSecurityDescriptorDacl(&next, TRUE, dacl, FALSE);
  } else {
    SetSecurityDescriptorDacl(&next, old.dacl_present, old.dacl, FALSE);
  }
  if (info & (SACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION)) {
    SetSecurityDescriptorSacl(&next, TRUE, sacl, FALSE);
  } else {
    SetSecurityDescriptorSacl(&next, old.sacl_present, old.sacl, FALSE);
  }
  bool protect = (old.control & SE_DACL_PROTECTED) != 0;
  if (info & PROTECTED_DACL_SECURITY_INFORMATION) protect = true;
  if (info & UNPROTECTED_DACL_SECURITY_INFORMATION) protect = false;
  if (protect) next.Control |= SE_DACL_PROTECTED;
  DWORD size = 0;
  MakeSelfRelativeSD(&next, nullptr, &size);
  out.resize(size);
  if (!MakeSelfRelativeSD(&next, out.data(), &size)) return GetLastError();
  return ERROR_SUCCESS;
}

DWORD overlay_descriptor(const descriptor_bytes& base, PSECURITY_DESCRIPTOR given, descriptor_bytes& out) {
  descriptor_bytes image;
  DWORD error = ERROR_SUCCESS;
  if (!self_relative_image(given, image, error)) return error;
  const parts p = parts_of(image.data());
  SECURITY_INFORMATION info = 0;
  if (p.owner) info |= OWNER_SECURITY_INFORMATION;
  if (p.group) info |= GROUP_SECURITY_INFORMATION;
  if (p.dacl_present) info |= DACL_SECURITY_INFORMATION;
  if (p.sacl_present) info |= SACL_SECURITY_INFORMATION;
  if (p.control & SE_DACL_PROTECTED) info |= PROTECTED_DACL_SECURITY_INFORMATION;
  return replace_descriptor_parts(base, info, p.owner, p.group, p.dacl, p.sacl, out);
}

DWORD answer_descriptor_parts(const descriptor_bytes& sd, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                              PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  // The parts point into the descriptor: without it they would point nowhere.
  if (!descriptor && (owner || group || dacl || sacl)) return ERROR_INVALID_PARAMETER;
  auto* copy = static_cast<BYTE*>(LocalAlloc(0, sd.size()));
  if (!copy) return ERROR_NOT_ENOUGH_MEMORY;
  std::memcpy(copy, sd.data(), sd.size());
  BOOL present = FALSE, defaulted = FALSE;
  if (owner) *owner = nullptr;
  if (group) *group = nullptr;
  if (dacl) *dacl = nullptr;
  if (sacl) *sacl = nullptr;
  if (owner && (info & OWNER_SECURITY_INFORMATION)) GetSecurityDescriptorOwner(copy, owner, &defaulted);
  if (group && (info & GROUP_SECURITY_INFORMATION)) GetSecurityDescriptorGroup(copy, group, &defaulted);
  if (dacl && (info & DACL_SECURITY_INFORMATION)) GetSecurityDescriptorDacl(copy, &present, dacl, &defaulted);
  if (sacl && (info & (SACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION))) {
    GetSecurityDescriptorSacl(copy, &present, sacl, &defaulted);
  }
  if (descriptor) {
    *descriptor = copy;
  } else {
    LocalFree(copy);
  }
  return ERROR_SUCCESS;
}

ACCESS_MASK access_to_read(SECURITY_INFORMATION info) {
  ACCESS_MASK needed = 0;
  if (info & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
              LABEL_SECURITY_INFORMATION)) {
    needed |= READ_CONTROL;
  }
  if (info & SACL_SECURITY_INFORMATION) needed |= ACCESS_SYSTEM_SECURITY;
  return needed;
}

ACCESS_MASK access_to_write(SECURITY_INFORMATION info) {
  ACCESS_MASK needed = 0;
  if (info & DACL_SECURITY_INFORMATION) needed |= WRITE_DAC;
  if (info & (OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION)) {
    needed |= WRITE_OWNER;
  }
  if (info & SACL_SECURITY_INFORMATION) needed |= ACCESS_SYSTEM_SECURITY;
  return needed;
}

descriptor_bytes descriptor_from_sddl(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, &size)) return {};
  descriptor_bytes out(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
  LocalFree(sd);
  return out;
}

}  // namespace plx::platform::detail
