// Security descriptors and integrity labels applied to files and folders, and opening a file only when a
// given user would be allowed the requested access by the file's ACL. The requested rights are compared
// after generic rights are mapped through the file mapping, so that asking for GENERIC_READ alone checks
// the read rights it stands for.
//
// Thread safety: any thread.
#pragma once

#include <string>

#include "system/processes/processes.h"
#include "system/processes/security/sid.h"

namespace plx::systools {

using file_handle = wrappers::basic_handle<HANDLE, wrappers::detail::traits_file_handle>;

// True on success; false with the error as the thread's last error.
bool SetFileSecurityFromSddl(const std::wstring& path, const std::wstring& sddl, bool reset_tree);
bool SetMandatoryLabel(const std::wstring& path, DWORD integrity_rid, DWORD policy, bool inherit);
file_handle open_file_for_user(const std::wstring& path, const Sid& user, DWORD desired_access);
// True when SYSTEM or the Administrators own `path` and its DACL grants nobody else a right that changes what
// it holds (writing, adding or deleting entries, deleting it, changing its DACL or owner), inherit-only
// entries included, since they give those rights over what it holds. False for a null DACL, and, with the
// error as the thread's last error, when the descriptor cannot be read.
bool IsWritableOnlyByAdministrators(const std::wstring& path);

}  // namespace plx::systools
