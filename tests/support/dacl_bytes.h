// The DACL of a file or of an SDDL text as raw bytes, so that tests can tell which descriptor a folder got.
#pragma once

#include <string>

#include "platform/base/errors.h"
#include "platform/security/file_security.h"
#include "platform/security/security_descriptors.h"

namespace plx::testing {

inline std::string AclBytes(PACL acl) {
  return acl ? std::string(reinterpret_cast<const char*>(acl), acl->AclSize) : std::string("<none>");
}

// "<unreadable>" when the file's security cannot be read.
inline std::string FileDaclBytes(const wchar_t* path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
      ERROR_SUCCESS) {
    return "<unreadable>";
  }
  std::string out = AclBytes(dacl);
  LocalFree(sd);
  return out;
}

// "<invalid>" for a text that does not convert.
inline std::string SddlDaclBytes(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr)) return "<invalid>";
  PACL dacl = nullptr;
  BOOL present = FALSE, defaulted = FALSE;
  GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
  std::string out = AclBytes(dacl);
  LocalFree(sd);
  return out;
}

}  // namespace plx::testing
