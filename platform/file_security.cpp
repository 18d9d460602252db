// File security descriptors as extended attributes, effective rights and the open-time access check.
#include "platform/file_security.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/detail/accounts.h"
#include "platform/detail/file_object.h"
#include "platform/detail/paths.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/security.h"
#include "platform/wide.h"

namespace plx::platform::detail {

namespace {

// The value is a whole self-relative descriptor. On Linux the "user." namespace needs no special
// privilege, but is meant for regular files and directories.
constexpr const char* k_attribute = "user.dorad.security";
// Used both for the rights in ACEs and for those a caller asks for, so that the two are compared
// as the same specific bits.
constexpr GENERIC_MAPPING k_file_mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                                            FILE_ALL_ACCESS};

using bytes = std::vector<BYTE>;

// Whether a self-relative descriptor's parts all lie inside its bytes.
bool well_formed(const bytes& sd) {
  // The fixed header must be complete before it is copied out and its offsets are read.
  if (sd.size() < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return false;
  SECURITY_DESCRIPTOR_RELATIVE h;
  std::memcpy(&h, sd.data(), sizeof(h));
  if (h.Revision != SECURITY_DESCRIPTOR_REVISION || !(h.Control & SE_SELF_RELATIVE)) return false;
  // Offset 0 means the part is absent. A SID takes 8 bytes plus 4 for each subauthority, so
  // S-1-5-32-544, which has two, needs 16. Testing at > sd.size() first keeps the unsigned
  // subtraction from wrapping.
  auto sid_fits = [&](DWORD at) {
    if (at == 0) return true;
    if (at > sd.size() || sd.size() - at < 8) return false;
    return sd[at] == SID_REVISION && sd[at + 1] <= SID_MAX_SUB_AUTHORITIES && sd.size() - at >= 8u + 4u * sd[at + 1];
  };
  // Checks only that the ACL's declared size covers its header and fits into the descriptor. The
  // ACEs inside are bounded by evaluate as it walks them.
  auto acl_fits = [&](DWORD at) {
    if (at == 0) return true;
    if (at > sd.size() || sd.size() - at < sizeof(ACL)) return false;
    ACL acl;
    // Copied rather than cast, because the offset comes from stored data and need not be aligned.
    std::memcpy(&acl, sd.data() + at, sizeof(acl));
    return acl.AclSize >= sizeof(ACL) && sd.size() - at >= acl.AclSize;
  };
  return sid_fits(h.Owner) && sid_fits(h.Group) && acl_fits(h.Sacl) && acl_fits(h.Dacl);
}

// The stored descriptor; false when there is none or what is stored does not parse.
bool stored(const std::filesystem::path& host, bytes& out) {
  // A call without a buffer asks for the size. The l variant reads the attribute of a link itself,
  // not of its target.
  const ssize_t n = ::lgetxattr(host.c_str(), k_attribute, nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  // The length is compared again because the attribute may have changed between the two calls.
  return ::lgetxattr(host.c_str(), k_attribute, out.data(), out.size()) == n && well_formed(out);
}

// The machine's descriptor of a file that has none of its own.
bytes default_descriptor() {
  // Owner Administrators, group SYSTEM, and full access for Everyone.
  PSECURITY_DESCRIPTOR sd = nullptr;
  ULONG size = 0;
  ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAG:SYD:(A;;FA;;;WD)", SDDL_REVISION_1, &sd, &size);
  // The converted descriptor is LocalAlloc memory; it is copied into the vector so that it can be
  // released here.
  bytes out(static_cast<BYTE*>(sd), static_cast<BYTE*>(sd) + size);
  LocalFree(sd);
  return out;
}

// Lengths are compared first, so memcmp does not read past the shorter SID. `sid` must point to a
// valid SID, as its length is taken from its own bytes.
bool same_sid(const BYTE* sid, const bytes& image) {
  return image.size() == GetLengthSid(const_cast<BYTE*>(sid)) && std::memcmp(sid, image.data(), image.size()) == 0;
}

// The SIDs an ACL is evaluated against. Those in deny_only match deny ACEs but are ignored by
// allow ACEs.
struct subject {
  std::vector<bytes> allow_and_deny;  // user and enabled groups
  std::vector<bytes> deny_only;
};

bool in(const std::vector<bytes>& list, const BYTE* sid) {
  for (const bytes& s : list) {
    if (same_sid(sid, s)) return true;
  }
  return false;
}

// Walks the ACEs in order, and the first one to decide a bit wins. Allow 0x1, deny 0x3, allow 0x3
// ends at 0x1: the deny takes only 0x2, as 0x1 is already granted, and the last allow cannot win
// 0x2 back. A null ACL grants everything, while an ACL without ACEs grants nothing.
ACCESS_MASK evaluate(const ACL* acl, const subject& who) {
  if (!acl) return 0x1FFFFF | ACCESS_SYSTEM_SECURITY;
  ACCESS_MASK granted = 0, denied = 0;
  const BYTE* at = reinterpret_cast<const BYTE*>(acl) + sizeof(ACL);
  const BYTE* end = reinterpret_cast<const BYTE*>(acl) + acl->AclSize;
  // Both the count and the byte end limit the walk, since AceCount is not checked against AclSize
  // beforehand.
  for (WORD i = 0; i < acl->AceCount && at + sizeof(ACE_HEADER) <= end; ++i) {
    const auto* header = reinterpret_cast<const ACE_HEADER*>(at);
    // An ACE that is too short or runs past the end stops the walk; what was decided before it
    // stands. The minimum also rules out a size of 0, which would leave `at` on the same ACE.
    if (header->AceSize < sizeof(ACCESS_ALLOWED_ACE) || at + header->AceSize > end) break;
    // Allow and deny ACEs share this layout: header, mask, SID. For other types the mask is
    // computed but not used.
    const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(at);
    const BYTE* sid = reinterpret_cast<const BYTE*>(&ace->SidStart);
    DWORD mask = ace->Mask;
    MapGenericMask(&mask, &k_file_mapping);
    // Inherit-only ACEs are meant for children and say nothing about the object that carries them.
    if (!(header->AceFlags & INHERIT_ONLY_ACE)) {
      if (header->AceType == ACCESS_ALLOWED_ACE_TYPE && in(who.allow_and_deny, sid)) {
        granted |= mask & ~denied;
      } else if (header->AceType == ACCESS_DENIED_ACE_TYPE && (in(who.allow_and_deny, sid) || in(who.deny_only, sid))) {
        denied |= mask & ~granted;
      }
    }
    at += header->AceSize;
  }
  return granted & ~denied;
}

// Makes an own copy, so the SID outlives the buffer it was found in.
bytes sid_bytes(PSID sid) {
  const BYTE* p = static_cast<const BYTE*>(sid);
  return bytes(p, p + GetLengthSid(sid));
}

// The caller's effective token as a subject, with its owner check SID.
subject caller(bytes& user) {
  // `user` receives the token's user SID and stays as passed in if that query fails.
  // check_file_access passes it empty, and an empty image equals no SID.
  subject who;
  HANDLE token = nullptr;
  // An impersonating thread is judged by its own token; without one the process token applies.
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) token = nullptr;
  HANDLE query = token ? token : GetCurrentProcessToken();
  BYTE buffer[4096];
  DWORD size = 0;
  if (GetTokenInformation(query, TokenUser, buffer, sizeof(buffer), &size)) {
    // Must be copied before the groups query below, which reuses the buffer.
    user = sid_bytes(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    who.allow_and_deny.push_back(user);
  }
  if (GetTokenInformation(query, TokenGroups, buffer, sizeof(buffer), &size)) {
    const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer);
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      const DWORD a = groups->Groups[i].Attributes;
      // Deny-only is tested first, so such a group never lands in the granting list. A filtered
      // administrator token, for example, carries Administrators this way. Groups that are neither
      // deny-only nor enabled are left out entirely.
      if (a & SE_GROUP_USE_FOR_DENY_ONLY) who.deny_only.push_back(sid_bytes(groups->Groups[i].Sid));
      else if (a & SE_GROUP_ENABLED) who.allow_and_deny.push_back(sid_bytes(groups->Groups[i].Sid));
    }
  }
  // Only the thread token was opened here. GetCurrentProcessToken returns a pseudo handle that
  // needs no closing.
  if (token) CloseHandle(token);
  return who;
}

// Merges the parts named in `info` into the file's present descriptor and writes the whole back as
// one attribute. Parts not named keep their old value, so the given pointers matter only where
// their flag is set.
DWORD store(const std::filesystem::path& host, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl,
            PACL sacl) {
  bytes current;
  // A file without a descriptor of its own starts from the default, so changing just the owner
  // also stores the default's group and DACL.
  if (!stored(host, current)) current = default_descriptor();
  PSECURITY_DESCRIPTOR old = current.data();
  PSID old_owner = nullptr, old_group = nullptr;
  PACL old_dacl = nullptr, old_sacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE, dacl_present = FALSE, sacl_present = FALSE;
  // The four pointers point into `current`, which must stay alive and unchanged until
  // MakeSelfRelativeSD has copied them.
  GetSecurityDescriptorOwner(old, &old_owner, &defaulted);
  GetSecurityDescriptorGroup(old, &old_group, &defaulted);
  GetSecurityDescriptorDacl(old, &dacl_present, &old_dacl, &defaulted);
  GetSecurityDescriptorSacl(old, &sacl_present, &old_sacl, &defaulted);
  // The absolute form holds only pointers, which lets old and new parts be mixed without copying.
  SECURITY_DESCRIPTOR next{};
  InitializeSecurityDescriptor(&next, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorOwner(&next, (info & OWNER_SECURITY_INFORMATION) ? owner : old_owner, FALSE);
  SetSecurityDescriptorGroup(&next, (info & GROUP_SECURITY_INFORMATION) ? group : old_group, FALSE);
  if (info & DACL_SECURITY_INFORMATION) {
    // Present with a null `dacl` is a null DACL, which evaluate treats as full access for
    // everyone.
    SetSecurityDescriptorDacl(&next, TRUE, dacl, FALSE);
  } else {
    SetSecurityDescriptorDacl(&next, dacl_present, old_dacl, FALSE);
  }
  // The mandatory label is stored as an ACE of the SACL, so either flag selects that list.
  if (info & (SACL_SECURITY_INFORMATION | LABEL_SECURITY_INFORMATION)) {
    SetSecurityDescriptorSacl(&next, TRUE, sacl, FALSE);
  } else {
    SetSecurityDescriptorSacl(&next, sacl_present, old_sacl, FALSE);
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(old, &control, &revision);
  // The fresh descriptor starts without control flags, so the old protection has to be carried
  // over by hand. If both flags are given, unprotected wins, being tested last.
  bool protect = (control & SE_DACL_PROTECTED) != 0;
  if (info & PROTECTED_DACL_SECURITY_INFORMATION) protect = true;
  if (info & UNPROTECTED_DACL_SECURITY_INFORMATION) protect = false;
  if (protect) next.Control |= SE_DACL_PROTECTED;
  (void)present;
  DWORD size = 0;
  // This call is expected to fail; it only reports the size needed.
  MakeSelfRelativeSD(&next, nullptr, &size);
  bytes relative(size);
  if (!MakeSelfRelativeSD(&next, relative.data(), &size)) return GetLastError();
  // Flags 0 creates the attribute or replaces an existing one.
  if (::lsetxattr(host.c_str(), k_attribute, relative.data(), relative.size(), 0) != 0) {
    return error_from_errno(errno);
  }
  return ERROR_SUCCESS;
}

// Accepts existing files only and tells a missing file from a missing folder. `out` is written on
// success alone.
DWORD host_of(LPCWSTR name, std::filesystem::path& out) {
  if (!name) return ERROR_INVALID_PARAMETER;
  host_path host;
  const DWORD rc = windows_to_host(name, host);
  if (rc != ERROR_SUCCESS) return rc;
  if (!host.exists) return host.parent_exists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  out = host.path;
  return ERROR_SUCCESS;
}

// The returned parts are pointers into one copy of the descriptor, not separate allocations. A
// caller that takes `descriptor` owns that copy, and the parts live as long as it does.
DWORD answer(const std::filesystem::path& host, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl,
             PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  bytes sd;
  if (!stored(host, sd)) sd = default_descriptor();
  // LocalAlloc, because Windows callers release the descriptor with LocalFree.
  auto* copy = static_cast<BYTE*>(LocalAlloc(0, sd.size()));
  if (!copy) return ERROR_NOT_ENOUGH_MEMORY;
  std::memcpy(copy, sd.data(), sd.size());
  BOOL present = FALSE, defaulted = FALSE;
  // Cleared first, so a part that was not asked for, or that the descriptor lacks, reads as null.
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
  if (descriptor) *descriptor = copy;
  else LocalFree(copy);
  return ERROR_SUCCESS;
}

}  // namespace

// Compares the requested rights with what the DACL, ownership and backup privileges give the
// caller. A file without a well-formed stored descriptor is not restricted.
DWORD check_file_access(const std::filesystem::path& host, ACCESS_MASK desired, DWORD flags) {
  bytes sd;
  if (!stored(host, sd)) return ERROR_SUCCESS;
  DWORD wanted = desired;
  MapGenericMask(&wanted, &k_file_mapping);
  // These bits take no part in the comparison. GENERIC_READ maps to 0x120089 and is compared as
  // 0x20089 once SYNCHRONIZE is gone.
  wanted &= ~(MAXIMUM_ALLOWED | ACCESS_SYSTEM_SECURITY | SYNCHRONIZE);
  bytes user;
  const subject who = caller(user);
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted);
  // A descriptor without a DACL counts like one with a null DACL: everything is granted.
  ACCESS_MASK granted = evaluate(present ? dacl : nullptr, who);
  PSID owner = nullptr;
  GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted);
  // The owner may read the descriptor and change the DACL whatever the DACL says, so an owner can
  // undo a DACL that shuts them out. Ownership through an enabled group counts, through a
  // deny-only group it does not.
  if (owner && (same_sid(static_cast<const BYTE*>(owner), user) || in(who.allow_and_deny, static_cast<const BYTE*>(owner)))) {
    granted |= READ_CONTROL | WRITE_DAC;
  }
  // The privileges add rights past the DACL, but only if the open asked for backup semantics and
  // the privilege is enabled, not just held.
  if (flags & FILE_FLAG_BACKUP_SEMANTICS) {
    if (token_privilege_enabled(SE_BACKUP_NAME)) granted |= FILE_GENERIC_READ | ACCESS_SYSTEM_SECURITY;
    if (token_privilege_enabled(SE_RESTORE_NAME)) granted |= FILE_GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER;
  }
  // Every wanted bit must be granted; a partial match is a denial. A request with no bits left
  // succeeds.
  return (granted & wanted) == wanted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

// Replaces generic bits by the specific ones of the mapping and keeps bits that were already
// specific. The result has no generic bits left.
void WINAPI MapGenericMask(PDWORD access_mask, const GENERIC_MAPPING* mapping) {
  if (!access_mask || !mapping) return;
  DWORD m = *access_mask;
  if (m & GENERIC_READ) m |= mapping->GenericRead;
  if (m & GENERIC_WRITE) m |= mapping->GenericWrite;
  if (m & GENERIC_EXECUTE) m |= mapping->GenericExecute;
  if (m & GENERIC_ALL) m |= mapping->GenericAll;
  *access_mask = m & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// Evaluates the ACL for a SID that need not be logged on, so the groups come from the machine's
// accounts instead of a token. Nothing is deny-only here: an administrator counts with full
// membership.
DWORD WINAPI GetEffectiveRightsFromAclW(PACL acl, PTRUSTEE_W trustee, PACCESS_MASK rights) {
  if (!trustee || !rights || trustee->TrusteeForm != TRUSTEE_IS_SID || !trustee->ptstrName ||
      trustee->MultipleTrusteeOperation != NO_MULTIPLE_TRUSTEE) {
    return ERROR_INVALID_PARAMETER;
  }
  // With the SID form, ptstrName carries a SID pointer rather than text.
  PSID sid = reinterpret_cast<PSID>(trustee->ptstrName);
  if (!IsValidSid(sid)) return ERROR_INVALID_SID;
  subject who;
  const bytes image = sid_bytes(sid);
  who.allow_and_deny.push_back(image);
  who.allow_and_deny.push_back(make_sid(1, {0}));  // Everyone
  // A SID without an account, such as that of a group, is judged by itself and Everyone only,
  // except for SYSTEM below.
  if (const auto account = find_account(image)) {
    who.allow_and_deny.push_back(make_sid(5, {11}));  // Authenticated Users
    for (const std::wstring& g : account->groups) {
      if (plx::platform::iequals(g, L"Administrators")) who.allow_and_deny.push_back(make_sid(5, {32, 544}));
      if (plx::platform::iequals(g, L"Users")) who.allow_and_deny.push_back(make_sid(5, {32, 545}));
    }
  } else if (image == make_sid(5, {18})) {
    // S-1-5-18 is SYSTEM; it gets Administrators and Authenticated Users without an account entry.
    who.allow_and_deny.push_back(make_sid(5, {32, 544}));
    who.allow_and_deny.push_back(make_sid(5, {11}));
  }
  *rights = evaluate(acl, who);
  return ERROR_SUCCESS;
}

DWORD WINAPI SetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                   PSID group, PACL dacl, PACL sacl) {
  if (type != SE_FILE_OBJECT) return ERROR_INVALID_PARAMETER;
  std::filesystem::path host;
  if (const DWORD rc = host_of(name, host); rc != ERROR_SUCCESS) return rc;
  return store(host, info, owner, group, dacl, sacl);
}

DWORD WINAPI GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner,
                                   PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  if (type != SE_FILE_OBJECT) return ERROR_INVALID_PARAMETER;
  std::filesystem::path host;
  if (const DWORD rc = host_of(name, host); rc != ERROR_SUCCESS) return rc;
  return answer(host, info, owner, group, dacl, sacl, descriptor);
}

DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                             PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  if (type != SE_FILE_OBJECT) return ERROR_INVALID_PARAMETER;
  auto file = lookup_handle_as<file_object>(handle);
  if (!file) return ERROR_INVALID_HANDLE;
  // Reads the descriptor through the file's host path, so a handle and a name for the same path
  // give the same answer.
  return answer(file->host_path(), info, owner, group, dacl, sacl, descriptor);
}

// Applies the same change to the root first and then to everything below it. The first failure
// ends the walk, and entries already changed stay changed.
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
  // symlink_status does not follow links, so a root that is itself a link is not walked into.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(host, ec))) return ERROR_SUCCESS;
  // The iterator does not descend into linked folders by default. Errors of the walk end up in
  // `ec`, which ends the loop and is reported after it.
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
