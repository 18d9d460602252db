// RegGetKeySecurity and RegSetKeySecurity over the descriptors keys keep in the store.
#include "platform/base/errors.h"
#include "platform/memory/memory.h"
#include "platform/registry/detail/registry_keys.h"
#include "platform/registry/registry.h"
#include "platform/security/detail/descriptor_image.h"
#include "platform/security/security.h"

using namespace plx::platform::detail;

namespace {

// What a key without a descriptor of its own answers: open to everyone, as it is.
descriptor_bytes open_descriptor() { return descriptor_from_sddl(L"O:SYG:SYD:(A;;KA;;;WD)"); }

}  // namespace

LSTATUS WINAPI RegGetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor, LPDWORD bytes) {
  if (!bytes) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    const ACCESS_MASK needed = access_to_read(info);
    if ((c.access & needed) != needed) return ERROR_ACCESS_DENIED;
    const key_row row = read_key(*c.store, c.ref.id);
    if (!row.exists) return ERROR_KEY_DELETED;
    const descriptor_bytes current = row.sd.empty() ? open_descriptor() : row.sd;
    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr, sacl = nullptr;
    PSECURITY_DESCRIPTOR copy = nullptr;
    if (DWORD rc = answer_descriptor_parts(current, info, &owner, &group, &dacl, &sacl, &copy)) return rc;
    // Only the parts asked for, self-relative, in the caller's buffer.
    SECURITY_DESCRIPTOR parts{};
    InitializeSecurityDescriptor(&parts, SECURITY_DESCRIPTOR_REVISION);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(copy, &control, &revision);
    if (info & OWNER_SECURITY_INFORMATION) SetSecurityDescriptorOwner(&parts, owner, FALSE);
    if (info & GROUP_SECURITY_INFORMATION) SetSecurityDescriptorGroup(&parts, group, FALSE);
    if (info & DACL_SECURITY_INFORMATION) {
      SetSecurityDescriptorDacl(&parts, TRUE, dacl, FALSE);
      parts.Control |= control & (SE_DACL_PROTECTED | SE_DACL_AUTO_INHERITED);
    }
    if (info & SACL_SECURITY_INFORMATION) {
      SetSecurityDescriptorSacl(&parts, TRUE, sacl, FALSE);
      parts.Control |= control & (SE_SACL_PROTECTED | SE_SACL_AUTO_INHERITED);
    }
    DWORD size = *bytes;
    const BOOL made = MakeSelfRelativeSD(&parts, descriptor, &size);
    const DWORD error = made ? ERROR_SUCCESS : GetLastError();
    LocalFree(copy);
    *bytes = size;
    return made ? static_cast<LSTATUS>(ERROR_SUCCESS) : static_cast<LSTATUS>(error);
  });
}

LSTATUS WINAPI RegSetKeySecurity(HKEY key, SECURITY_INFORMATION info, PSECURITY_DESCRIPTOR descriptor) {
  if (!descriptor || !IsValidSecurityDescriptor(descriptor)) return ERROR_INVALID_PARAMETER;
  return with_key(key, [&](key_context& c) -> LSTATUS {
    const ACCESS_MASK needed = access_to_write(info);
    if ((c.access & needed) != needed) return ERROR_ACCESS_DENIED;
    const key_row row = read_key(*c.store, c.ref.id);
    if (!row.exists) return ERROR_KEY_DELETED;
    PSID owner = nullptr, group = nullptr;
    PACL dacl = nullptr, sacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
    GetSecurityDescriptorGroup(descriptor, &group, &defaulted);
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    GetSecurityDescriptorSacl(descriptor, &present, &sacl, &defaulted);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    SECURITY_INFORMATION parts = info;
    if ((info & DACL_SECURITY_INFORMATION) && (control & SE_DACL_PROTECTED)) {
      parts |= PROTECTED_DACL_SECURITY_INFORMATION;
    }
    descriptor_bytes next;
    const descriptor_bytes current = row.sd.empty() ? open_descriptor() : row.sd;
    if (DWORD rc = replace_descriptor_parts(current, parts, owner, group, dacl, sacl, next)) return rc;
    set_key_descriptor(*c.store, c.ref, next);
    return ERROR_SUCCESS;
  }, store_call::write);
}
