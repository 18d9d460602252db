// File security descriptors as extended attributes, effective rights and the open-time access check.
#include "platform/security/file_security.h"

#include <sys/xattr.h>

#include <cerrno>

#include "platform/security/detail/access_check.h"
#include "platform/security/detail/accounts.h"
#include "platform/security/detail/descriptor_image.h"
#include "platform/services/detail/service_security.h"
#include "platform/files/detail/file_object.h"
#include "platform/files/detail/paths.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/security/security.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

constexpr const char* k_attribute = "user.dorad.security";
constexpr GENERIC_MAPPING k_file_mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                            FILE_ALL_ACCESS};

using bytes = descriptor_bytes;

bool stored(const std::filesystem::path& host, bytes& out) { return stored_descriptor(host, out); }

// The machine's descriptor of a file that has none of its own.
bytes default_descriptor() { return descriptor_from_sddl(L"O:BAG:SYD:(A;;FA;;;WD)"); }

DWORD store(const std::filesystem::path& host, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl,
            PACL sacl) {
  bytes current;
  if (!stored(host, current)) current = default_descriptor();
  bytes next;
  if (const DWORD rc = replace_descriptor_parts(current, info, owner, group, dacl, sacl, next); rc != ERROR_SUCCESS) {
    return rc;
  }
  return store_descriptor(host, next);
}

}  // namespace

bool stored_descriptor(const std::filesystem::path& host, descriptor_bytes& out) {
  // Most descriptors fit the first buffer, so one call reads them; a larger one is measured and read again,
  // and one that grows in between (another process storing) is measured once more.
  out.resize(512);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t n = ::lgetxattr(host.c_str(), k_attribute, out.data(), out.size());
    if (n >= 0) {
      out.resize(static_cast<std::size_t>(n));
      return n > 0 && well_formed_descriptor(out);
    }
    if (errno != ERANGE) return false;
    const ssize_t size = ::lgetxattr(host.c_str(), k_attribute, nullptr, 0);
    if (size <= 0) return false;
    out.resize(static_cast<std::size_t>(size));
  }
  return false;
}

DWORD store_descriptor(const std::filesystem::path& host, const descriptor_bytes& image) {
  if (::lsetxattr(host.c_str(), k_attribute, image.data(), image.size(), 0) != 0) return error_from_errno(errno);
  return ERROR_SUCCESS;
}

DWORD store_given_descriptor(const std::filesystem::path& host, PSECURITY_DESCRIPTOR given) {
  bytes next;
  if (const DWORD rc = overlay_descriptor(default_descriptor(), given, next); rc != ERROR_SUCCESS) return rc;
  return store_descriptor(host, next);
}

namespace {

DWORD host_of(LPCWSTR name, std::filesystem::path& out) {
  if (!name) return ERROR_INVALID_PARAMETER;
  host_path host;
  const DWORD rc = windows_to_host(name, host);
  if (rc != ERROR_SUCCESS) return rc;
  if (!host.exists) return host.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  out = host.path;
  return ERROR_SUCCESS;
}

DWORD answer(const std::filesystem::path& host, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl,
             PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  bytes sd;
  if (!stored(host, sd)) sd = default_descriptor();
  return answer_descriptor_parts(sd, info, owner, group, dacl, sacl, descriptor);
}

}  // namespace

DWORD check_file_access(const std::filesystem::path& host, ACCESS_MASK desired, DWORD flags) {
  bytes sd;
  if (!stored(host, sd)) return ERROR_SUCCESS;
  DWORD wanted = desired;
  MapGenericMask(&wanted, &k_file_mapping);
  wanted &= ~(MAXIMUM_ALLOWED | ACCESS_SYSTEM_SECURITY | SYNCHRONIZE);
  ACCESS_MASK granted = descriptor_access(sd.data(), caller_subject(), k_file_mapping);
  if (flags & FILE_FLAG_BACKUP_SEMANTICS) {
    if (token_privilege_enabled(SE_BACKUP_NAME)) granted |= FILE_GENERIC_READ | ACCESS_SYSTEM_SECURITY;
    if (token_privilege_enabled(SE_RESTORE_NAME)) granted |= FILE_GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER;
  }
  return (granted & wanted) == wanted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

DWORD file_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl,
                           PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  auto file = lookup_handle_as<file_object>(handle);
  if (!file) return ERROR_INVALID_HANDLE;
  return answer(file->host_path(), info, owner, group, dacl, sacl, descriptor);
}

DWORD set_file_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl,
                               PACL sacl) {
  auto file = lookup_handle_as<file_object>(handle);
  if (!file) return ERROR_INVALID_HANDLE;
  const ACCESS_MASK needed = access_to_write(info);
  if ((file->access & needed) != needed) return ERROR_ACCESS_DENIED;
  const std::filesystem::path host = file->host_path();
  if (host.empty()) return ERROR_FILE_NOT_FOUND;
  return store(host, info, owner, group, dacl, sacl);
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

DWORD WINAPI GetEffectiveRightsFromAclW(PACL acl, PTRUSTEE_W trustee, PACCESS_MASK rights) {
  if (!trustee || !rights || trustee->TrusteeForm != TRUSTEE_IS_SID || !trustee->ptstrName ||
      trustee->MultipleTrusteeOperation != NO_MULTIPLE_TRUSTEE) {
    return ERROR_INVALID_PARAMETER;
  }
  PSID sid = reinterpret_cast<PSID>(trustee->ptstrName);
  if (!IsValidSid(sid)) return ERROR_INVALID_SID;
  access_subject who;
  const sid_image image = sid_image_of(sid);
  who.user = image;
  who.allow_and_deny.push_back(image);
  who.allow_and_deny.push_back(make_sid(1, {0}));  // Everyone
  if (const auto account = find_account(image)) {
    who.allow_and_deny.push_back(make_sid(5, {11}));  // Authenticated Users
    for (const std::wstring& g : account->groups) {
      if (plx::platform::iequals(g, L"Administrators")) who.allow_and_deny.push_back(make_sid(5, {32, 544}));
      if (plx::platform::iequals(g, L"Users")) who.allow_and_deny.push_back(make_sid(5, {32, 545}));
    }
  } else if (image == make_sid(5, {18})) {
    who.allow_and_deny.push_back(make_sid(5, {32, 544}));
    who.allow_and_deny.push_back(make_sid(5, {11}));
  }
  *rights = dacl_access(acl, who, k_file_mapping);
  return ERROR_SUCCESS;
}

DWORD WINAPI SetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                   PSID group, PACL dacl, PACL sacl) {
  if (type == SE_SERVICE) return plx::platform::detail::set_service_security(name, info, owner, group, dacl, sacl);
  if (type != SE_FILE_OBJECT) return ERROR_INVALID_PARAMETER;
  std::filesystem::path host;
  if (const DWORD rc = host_of(name, host); rc != ERROR_SUCCESS) return rc;
  return store(host, info, owner, group, dacl, sacl);
}

DWORD WINAPI GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner,
                                   PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  if (type == SE_SERVICE) {
    return plx::platform::detail::get_service_security(name, info, owner, group, dacl, sacl, descriptor);
  }
  if (type != SE_FILE_OBJECT) return ERROR_INVALID_PARAMETER;
  std::filesystem::path host;
  if (const DWORD rc = host_of(name, host); rc != ERROR_SUCCESS) return rc;
  return answer(host, info, owner, group, dacl, sacl, descriptor);
}

DWORD WINAPI TreeSetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                       PSID group, PACL dacl, PACL sacl, DWORD action, FN_PROGRESS, PROG_INVOKE_SETTING,
                                       PVOID) {
  if (type != SE_FILE_OBJECT || action < TREE_SEC_INFO_SET || action > TREE_SEC_INFO_RESET_KEEP_EXPLICIT) {
    return ERROR_INVALID_PARAMETER;
  }
  std::filesystem::path host;
  if (const DWORD rc = host_of(name, host); rc != ERROR_SUCCESS) return rc;
  if (const DWORD rc = store(host, info, owner, group, dacl, sacl); rc != ERROR_SUCCESS) return rc;
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(host, ec))) return ERROR_SUCCESS;
  for (auto it = std::filesystem::recursive_directory_iterator(host, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (const DWORD rc = store(it->path(), info, owner, group, dacl, sacl); rc != ERROR_SUCCESS) return rc;
  }
  return ec ? plx::platform::error_from_errno(ec.value()) : ERROR_SUCCESS;
}

DWORD WINAPI TreeResetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                         PSID group, PACL dacl, PACL sacl, BOOL keep_explicit, FN_PROGRESS progress,
                                         PROG_INVOKE_SETTING invoke, PVOID arguments) {
  return TreeSetNamedSecurityInfoW(name, type, info, owner, group, dacl, sacl,
                                   keep_explicit ? TREE_SEC_INFO_RESET_KEEP_EXPLICIT : TREE_SEC_INFO_RESET, progress,
                                   invoke, arguments);
}
