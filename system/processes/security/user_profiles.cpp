// User profiles and their hives.
#include "system/processes/security/user_profiles.h"

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/network/net_accounts.h"
#include "system/processes/security/privileges.h"
#include "system/processes/security/sid.h"

#define PROFILES_SITE ::plx::log::LogSite("system", "7C44E0B2", __LINE__)

namespace plx::systools {

namespace {

constexpr const wchar_t* k_profile_list = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

registry::key_vessel profile_list_key(const std::wstring& below = {}) {
  registry::key_path path(HKEY_LOCAL_MACHINE, below.empty() ? k_profile_list : k_profile_list + (L"\\" + below));
  path.flags = KEY_WOW64_64KEY;
  return registry::key_vessel(std::move(path));
}

bool hive_loaded(const std::wstring& sid) { return registry::key_vessel(registry::key_path(HKEY_USERS, sid)).exists(); }

bool is_service_account(const std::wstring& sid) {
  return sid == L"S-1-5-18" || sid == L"S-1-5-19" || sid == L"S-1-5-20";
}

// Loading and unloading a hive both need the backup and restore privileges on the thread.
class HivePrivileges {
 public:
  HivePrivileges() : privileges_(true, SE_BACKUP_NAME) { privileges_.Adjust(true, SE_RESTORE_NAME); }

 private:
  ThreadPrivileges privileges_;
};

std::set<std::wstring> local_groups(const std::wstring& sid) {
  const auto [user, domain] = Sid::FromString(sid).LookupAccount();
  const std::wstring account = domain.empty() ? user : domain + L"\\" + user;
  LPBYTE buffer = nullptr;
  DWORD read = 0, total = 0;
  std::set<std::wstring> groups;
  if (NetUserGetLocalGroups(nullptr, account.c_str(), 0, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total) ==
      NERR_Success) {
    const auto* entries = reinterpret_cast<const LOCALGROUP_USERS_INFO_0*>(buffer);
    for (DWORD i = 0; i < read; ++i) groups.insert(entries[i].lgrui0_name);
  }
  if (buffer) NetApiBufferFree(buffer);
  return groups;
}

}  // namespace

LoadedUserHive::LoadedUserHive(std::wstring sid, const std::wstring& hive_file) : sid_(std::move(sid)) {
  HivePrivileges privileges;
  // The registry answers with its status; the thread's last error need not hold it.
  if (const LSTATUS status = RegLoadKeyW(HKEY_USERS, sid_.c_str(), hive_file.c_str())) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(status),
                            L"Unable to open the registry hive of the user '{}'!", sid_);
  }
}

LoadedUserHive::~LoadedUserHive() {
  try {
    HivePrivileges privileges;
    if (const LSTATUS status = RegUnLoadKeyW(HKEY_USERS, sid_.c_str())) {
      log::Warning(PROFILES_SITE, L"Unable to unload the registry hive of the user '{}', code {}", sid_,
                   static_cast<long>(status));
    }
  } catch (const std::exception& e) {
    log::Warning(PROFILES_SITE, e, L"Unable to unload the registry hive of the user '{}'", sid_);
  }
}

UserProfile GetUserProfile(const std::wstring& sid, bool load_hive, bool read_groups) {
  UserProfile profile;
  profile.sid = sid;
  profile.profile_folder = profile_list_key(sid).query_string(L"ProfileImagePath");
  if (load_hive && !hive_loaded(sid)) {
    profile.hive = std::make_shared<const LoadedUserHive>(sid, profile.profile_folder + L"\\ntuser.dat");
  }
  if (read_groups) profile.groups = local_groups(sid);
  return profile;
}

std::vector<UserProfile> EnumerateUserSids(bool load_hives, bool read_groups) {
  std::vector<UserProfile> profiles;
  for (const std::wstring& sid : profile_list_key().enum_subkeys()) {
    if (is_service_account(sid) || (!load_hives && !hive_loaded(sid))) continue;
    try {
      profiles.push_back(GetUserProfile(sid, load_hives, read_groups));
    } catch (const exceptions::error& e) {
      log::Warning(PROFILES_SITE, e, L"The profile of '{}' is left out", sid);
    }
  }
  return profiles;
}

UserHiveKey OpenUserHiveKey(const std::wstring& sid) {
  HKEY handle = nullptr;
  if (const LSTATUS status = RegOpenKeyExW(HKEY_USERS, sid.c_str(), 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE,
                                           &handle)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(status),
                            L"Unable to open registry key 'HKEY_USERS\\{}!", sid);
  }
  return UserHiveKey(handle, true);
}

}  // namespace plx::systools
