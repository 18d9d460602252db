// GetSecurityInfo and SetSecurityInfo over the families that keep descriptors, and the generic-rights mapping.
#include "platform/objects/object_security.h"

#include "platform/gui/detail/desktop_objects.h"
#include "platform/base/errors.h"
#include "platform/security/file_security.h"

using namespace plx::platform::detail;

// Generic rights are replaced in place by the specific rights of a mapping: each generic bit
// present adds its mapped rights, then all four generic bits are removed and other bits stay. For
// example, GENERIC_READ | SYNCHRONIZE becomes GenericRead | SYNCHRONIZE. The two security calls
// keep no state and only pick the file or desktop implementation by object type, passing its
// result through.
void WINAPI MapGenericMask(PDWORD access_mask, const GENERIC_MAPPING* mapping) {
  if (!access_mask || !mapping) return;
  DWORD m = *access_mask;
  if (m & GENERIC_READ) m |= mapping->GenericRead;
  if (m & GENERIC_WRITE) m |= mapping->GenericWrite;
  if (m & GENERIC_EXECUTE) m |= mapping->GenericExecute;
  if (m & GENERIC_ALL) m |= mapping->GenericAll;
  *access_mask = m & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner, PSID* group,
                             PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  switch (type) {
    case SE_FILE_OBJECT:
      return file_handle_security(handle, info, owner, group, dacl, sacl, descriptor);
    case SE_WINDOW_OBJECT:
      return desktop_handle_security(handle, info, owner, group, dacl, sacl, descriptor);
    // Refused without looking at the handle; no output pointer is written.
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

DWORD WINAPI SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID owner, PSID group,
                             PACL dacl, PACL sacl) {
  switch (type) {
    case SE_FILE_OBJECT:
      return set_file_handle_security(handle, info, owner, group, dacl, sacl);
    case SE_WINDOW_OBJECT:
      return set_desktop_handle_security(handle, info, owner, group, dacl, sacl);
    // The error is the return value; the last error is not set here.
    default:
      return ERROR_INVALID_PARAMETER;
  }
}
