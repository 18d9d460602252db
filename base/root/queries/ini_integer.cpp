// WriteIniInteger: an integer through the profile-string call.
#include <string>

#include "base/root/queries/system_queries.h"
#include "platform/machine/profile_strings/profile_strings.h"

namespace plx::root {

BOOL WriteIniInteger(const wchar_t* section, const wchar_t* key, int value, const wchar_t* path) {
  return WritePrivateProfileStringW(section, key, std::to_wstring(value).c_str(), path);
}

}  // namespace plx::root
