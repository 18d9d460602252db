// Security descriptors of files and folders, kept as metadata of the file (a self-relative descriptor in an
// extended attribute), the calls that set and read them by name (by handle: platform/objects/object_security.h), the
// effective rights an ACL gives a trustee, and the access check that CreateFileW makes against a file that has
// a descriptor.
//
// The check: a file without a stored descriptor is open to everyone (as the machine always was). With one,
// the requested rights (generic rights mapped through the file mapping first) must all be granted by the
// DACL to the caller's effective token (its user and enabled groups; deny-only groups only deny), the owner
// always having READ_CONTROL and WRITE_DAC; a missing DACL grants everything. With FILE_FLAG_BACKUP_SEMANTICS
// an enabled SeBackupPrivilege grants reading and SeRestorePrivilege writing. Mandatory labels are stored
// but not enforced.
//
// Thread safety: any thread; concurrent writers of one file's descriptor race as on Windows.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/security/acl_entries.h"
#include "platform/objects/object_security.h"
#include "platform/security/security_descriptors.h"
#include "platform/base/types.h"

// The rights the ACL grants the trustee's SID together with the groups its account belongs to (Everyone,
// Authenticated Users, Users, and Administrators for an administrator). A null ACL grants all rights.
DWORD WINAPI GetEffectiveRightsFromAclW(PACL acl, PTRUSTEE_W trustee, PACCESS_MASK rights);

// Files and folders (SE_FILE_OBJECT), and services (SE_SERVICE, by service name: kept as the "Security" value
// of the service key's "Security" subkey, ERROR_SERVICE_DOES_NOT_EXIST for an unknown service). Replace the
// parts of the stored descriptor that `info` names; a DACL without PROTECTED_DACL_SECURITY_INFORMATION is
// stored unprotected. Return Windows error codes.
DWORD WINAPI SetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                   PSID group, PACL dacl, PACL sacl);
// The parts `info` names, pointing into `*descriptor` (LocalAlloc; free it with LocalFree). A file without a
// stored descriptor reports the machine's default: owner Administrators, group SYSTEM, a DACL giving
// Everyone all access; a service without one the manager's default (owner and group SYSTEM).
DWORD WINAPI GetNamedSecurityInfoW(LPCWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner,
                                   PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);

enum PROG_INVOKE_SETTING : int { ProgressInvokeNever = 1, ProgressInvokeEveryObject, ProgressInvokeOnError };
using FN_PROGRESS = void(WINAPI*)(LPWSTR, DWORD, PROG_INVOKE_SETTING*, PVOID, BOOL*);
constexpr DWORD TREE_SEC_INFO_SET = 1;
constexpr DWORD TREE_SEC_INFO_RESET = 2;
constexpr DWORD TREE_SEC_INFO_RESET_KEEP_EXPLICIT = 3;
// SetNamedSecurityInfoW on the object and everything below a folder (the progress callback is not called).
DWORD WINAPI TreeSetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                       PSID group, PACL dacl, PACL sacl, DWORD action, FN_PROGRESS progress,
                                       PROG_INVOKE_SETTING invoke, PVOID arguments);
DWORD WINAPI TreeResetNamedSecurityInfoW(LPWSTR name, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner,
                                         PSID group, PACL dacl, PACL sacl, BOOL keep_explicit, FN_PROGRESS progress,
                                         PROG_INVOKE_SETTING invoke, PVOID arguments);

namespace plx::platform::detail {
// The descriptor a file keeps of its own (false when none, or what is kept does not parse), and storing one.
bool stored_descriptor(const std::filesystem::path& host, std::vector<BYTE>& out);
DWORD store_descriptor(const std::filesystem::path& host, const std::vector<BYTE>& image);
// The creation check of CreateFileW and CreateDirectoryW: a parent folder with a descriptor of its own lets
// the caller add a file (FILE_ADD_FILE) or a folder (FILE_ADD_SUBDIRECTORY) only when its DACL grants that
// right. ERROR_SUCCESS or ERROR_ACCESS_DENIED.
DWORD check_creation_in(const std::filesystem::path& parent, bool directory);
// The descriptor of a file or folder just made: the one the creation gives (over the machine's default),
// else, when the parent folder has a descriptor of its own, the entries it passes on (object and container
// inheritance, inherit-only and no-propagate as Windows computes them) with the creator's token owner and
// group; without a given or inheriting parent the new object has none, and is open as before.
DWORD store_creation_descriptor(const std::filesystem::path& host, bool directory, PSECURITY_DESCRIPTOR given);
// Stores the parts `given` (either form) has over the machine's default descriptor on a file just created,
// as CreateDirectoryW and CreateFileW do with the descriptor of their SECURITY_ATTRIBUTES.
DWORD store_given_descriptor(const std::filesystem::path& host, PSECURITY_DESCRIPTOR given);
// The access check of CreateFileW (see above) for an existing host file; ERROR_SUCCESS or ERROR_ACCESS_DENIED.
DWORD check_file_access(const std::filesystem::path& host, ACCESS_MASK desired, DWORD flags);
// GetSecurityInfo and SetSecurityInfo (platform/objects/object_security.h) for a file handle. Reading needs no right of
// the handle, as before; writing needs the rights of access_to_write.
DWORD file_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID* owner, PSID* group, PACL* dacl,
                           PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
DWORD set_file_handle_security(HANDLE handle, SECURITY_INFORMATION info, PSID owner, PSID group, PACL dacl,
                               PACL sacl);
}  // namespace plx::platform::detail
