// Security of objects through their handles, whichever family keeps an object's descriptor: the object types
// and descriptor parts of the security-information calls, the mapping of generic rights, and GetSecurityInfo /
// SetSecurityInfo. Files and folders keep their descriptors with the file (platform/security/file_security.h), desktops
// in the machine's kernel region (platform/gui/desktops/desktops.h).
//
// Thread safety: any thread; concurrent writers of one object's descriptor race as on Windows.
#pragma once

#include "platform/security/security_descriptors.h"
#include "platform/base/types.h"

enum SE_OBJECT_TYPE : int {
  SE_UNKNOWN_OBJECT_TYPE = 0,
  SE_FILE_OBJECT = 1,
  SE_SERVICE = 2,
  SE_PRINTER = 3,
  SE_REGISTRY_KEY = 4,
  SE_LMSHARE = 5,
  SE_KERNEL_OBJECT = 6,
  SE_WINDOW_OBJECT = 7,
};
using SECURITY_INFORMATION = DWORD;
constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x00000001;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x00000002;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x00000004;
constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x00000008;
constexpr SECURITY_INFORMATION LABEL_SECURITY_INFORMATION = 0x00000010;
constexpr SECURITY_INFORMATION UNPROTECTED_DACL_SECURITY_INFORMATION = 0x20000000;
constexpr SECURITY_INFORMATION PROTECTED_DACL_SECURITY_INFORMATION = 0x80000000;

struct GENERIC_MAPPING {
  ACCESS_MASK GenericRead;
  ACCESS_MASK GenericWrite;
  ACCESS_MASK GenericExecute;
  ACCESS_MASK GenericAll;
};
void WINAPI MapGenericMask(PDWORD access_mask, const GENERIC_MAPPING* mapping);

// The parts `info` names, pointing into `*descriptor` (a self-relative descriptor from LocalAlloc; free it with
// LocalFree), which is required when any part is asked for. SE_FILE_OBJECT: a file handle, answered as
// GetNamedSecurityInfoW answers for its file. SE_WINDOW_OBJECT: a desktop handle, which needs READ_CONTROL
// (ACCESS_SYSTEM_SECURITY for the SACL). Other types: ERROR_INVALID_PARAMETER. Returns Windows error codes.
DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner,
                             PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor);
// Replaces the parts of the object's descriptor that `info` names, as SetNamedSecurityInfoW does for files. The
// handle needs WRITE_DAC for the DACL, WRITE_OWNER for the owner, group or label and ACCESS_SYSTEM_SECURITY
// for the SACL (ERROR_ACCESS_DENIED). SE_FILE_OBJECT (a file handle) and SE_WINDOW_OBJECT (a desktop handle)
// only; ERROR_INVALID_HANDLE for a handle of another kind.
DWORD WINAPI SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group,
                             PACL dacl, PACL sacl);
