// Applying descriptors and labels, and the per-user open.
#include "system/processes/security/file_security.h"

#include <memory>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/security/file_security.h"
#include "platform/files/files.h"

namespace plx::systools {

namespace {

constexpr GENERIC_MAPPING k_file_mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                            FILE_ALL_ACCESS};

// SYSTEM or the Administrators.
bool IsAdministrativeSid(PSID sid) {
  return sid && (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

bool report(DWORD result) {
  SetLastError(result);
  return result == ERROR_SUCCESS;
}

}  // namespace

bool SetFileSecurityFromSddl(const std::wstring& path, const std::wstring& sddl, bool reset_tree) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owned(descriptor, LocalFree);
  PSID owner = nullptr, group = nullptr;
  PACL dacl = nullptr;
  BOOL dacl_present = FALSE, defaulted = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !GetSecurityDescriptorGroup(descriptor, &group, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor, &dacl_present, &dacl, &defaulted) ||
      !GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    return false;
  }
  SECURITY_INFORMATION info = (dacl_present && (control & SE_DACL_PROTECTED)) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                              : UNPROTECTED_DACL_SECURITY_INFORMATION;
  if (dacl_present) info |= DACL_SECURITY_INFORMATION;
  if (group) info |= GROUP_SECURITY_INFORMATION;
  if (owner) info |= OWNER_SECURITY_INFORMATION;
  std::vector<wchar_t> name(path.begin(), path.end());
  name.push_back(L'\0');
  DWORD result = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, info, owner, group, dacl, nullptr);
  if (result == ERROR_SUCCESS && reset_tree) {
    result = TreeSetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, info, owner, group, dacl, nullptr,
                                       TREE_SEC_INFO_RESET, nullptr, ProgressInvokeNever, nullptr);
  }
  return report(result);
}

bool SetMandatoryLabel(const std::wstring& path, DWORD integrity_rid, DWORD policy, bool inherit) {
  SID_IDENTIFIER_AUTHORITY label_authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID sid = nullptr;
  if (!AllocateAndInitializeSid(&label_authority, 1, integrity_rid, 0, 0, 0, 0, 0, 0, 0, &sid)) return false;
  std::unique_ptr<void, PVOID (*)(PSID)> owned_sid(sid, FreeSid);
  const DWORD sid_length = GetLengthSid(sid);
  auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(LocalAlloc(LPTR, sid_length + 8));
  if (!ace) return false;
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owned_ace(ace, LocalFree);
  ace->Header.AceType = SYSTEM_MANDATORY_LABEL_ACE_TYPE;
  ace->Header.AceFlags = inherit ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
  ace->Header.AceSize = static_cast<WORD>(sid_length + 8);
  ace->Mask = policy;
  CopySid(sid_length, &ace->SidStart, sid);
  auto* acl = static_cast<PACL>(LocalAlloc(LPTR, sid_length + 16));
  if (!acl) return false;
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owned_acl(acl, LocalFree);
  if (!InitializeAcl(acl, sid_length + 16, ACL_REVISION) ||
      !AddAce(acl, ACL_REVISION, 0xFFFFFFFF, ace, ace->Header.AceSize)) {
    return false;
  }
  std::vector<wchar_t> name(path.begin(), path.end());
  name.push_back(L'\0');
  return report(TreeResetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, LABEL_SECURITY_INFORMATION, nullptr,
                                            nullptr, nullptr, acl, inherit ? FALSE : TRUE, nullptr,
                                            ProgressInvokeNever, nullptr));
}

file_handle open_file_for_user(const std::wstring& path, const Sid& user, DWORD desired_access) {
  DWORD share = 0;
  if (desired_access & GENERIC_READ) share |= FILE_SHARE_READ;
  if (desired_access & GENERIC_WRITE) share |= FILE_SHARE_WRITE;
  if (desired_access & DELETE) share |= FILE_SHARE_DELETE;
  file_handle file(CreateFileW(path.c_str(), desired_access, share, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"open_file_for_user: unable to open file '{}'!", path);
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD rc = GetSecurityInfo(file.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                       nullptr, &descriptor);
      rc != ERROR_SUCCESS) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(rc),
                            L"open_file_for_user: unable to get security info for file '{}'!", path);
  }
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owned(descriptor, LocalFree);
  TRUSTEE_W trustee{};
  trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  trustee.TrusteeForm = TRUSTEE_IS_SID;
  trustee.TrusteeType = TRUSTEE_IS_USER;
  trustee.ptstrName = static_cast<LPWSTR>(user.get());
  ACCESS_MASK effective = 0;
  if (const DWORD rc = GetEffectiveRightsFromAclW(dacl, &trustee, &effective); rc != ERROR_SUCCESS) {
    throw exceptions::error(static_cast<int>(rc), "open_file_for_user: unable to get effective rights from ACL!");
  }
  // Generic rights stand for the file rights they map to; left unmapped they would compare as nothing.
  DWORD required = desired_access;
  MapGenericMask(&required, &k_file_mapping);
  required &= 0x00FFFFFF;
  if ((effective & required) != required) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_ACCESS_DENIED),
                            "open_file_for_user: invalid access rights (current: {:#010x}, required: {:#010x})!",
                            effective, required);
  }
  return file;
}

bool IsWritableOnlyByAdministrators(const std::wstring& path) {
  constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                          WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD rc = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                             &dacl, nullptr, &descriptor);
      rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return false;
  }
  std::unique_ptr<void, HLOCAL (*)(HLOCAL)> owned(descriptor, LocalFree);
  // The owner may always rewrite the DACL; a null DACL lets everybody in.
  if (!IsAdministrativeSid(owner) || !dacl) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & kChangingRights) == 0) continue;
    if (!IsAdministrativeSid(const_cast<DWORD*>(&allowed->SidStart))) return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace plx::systools
