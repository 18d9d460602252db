// A folder whose descriptor denies everyone every right: it shows in its parent's listing, but cannot be
// opened or listed, as a folder of another account's protected data.
#pragma once

#include "platform/security/security_descriptors.h"
#include "platform/windows.h"

namespace plx::testing {

// The folder is created with the descriptor; false (with the last error) when it cannot be.
inline bool CreateClosedFolder(const wchar_t* path) {
  PSECURITY_DESCRIPTOR denying = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAG:SYD:PAI(D;;FA;;;WD)", SDDL_REVISION_1, &denying,
                                                            nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), denying, FALSE};
  const BOOL created = CreateDirectoryW(path, &security);
  LocalFree(denying);
  return created;
}

}  // namespace plx::testing
