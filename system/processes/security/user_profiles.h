// The user profiles of the machine: who has a profile (the profile list of the 64-bit registry view), where
// its folder is, which local groups the user belongs to, and the user's registry hive below HKEY_USERS.
//
// A hive that a listing had to load is held by the profiles that came out of it: it is unloaded when the
// last copy of them goes, so listing the users leaves the registry as it found it. A hive that was loaded
// already (a user who is logged on) is never unloaded here.
//
// Thread safety: the functions may be called from any thread; loading and unloading change the privileges of
// the calling thread only, for the duration of the call. The hives they load are machine state that every
// thread and process sees at once.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "system/registry/key.h"

namespace plx::systools {

// A user hive this process loaded below HKEY_USERS; unloads it when destroyed (a failure is logged).
class LoadedUserHive {
 public:
  // Loads the hive file as HKEY_USERS\<sid>; throws "Unable to open the registry hive of the user '{}'!"
  // with the registry's status when it cannot.
  LoadedUserHive(std::wstring sid, const std::wstring& hive_file);
  ~LoadedUserHive();
  LoadedUserHive(const LoadedUserHive&) = delete;
  LoadedUserHive& operator=(const LoadedUserHive&) = delete;

  const std::wstring& sid() const { return sid_; }

 private:
  std::wstring sid_;
};

struct UserProfile {
  std::wstring sid;
  std::wstring profile_folder;   // "ProfileImagePath", environment references expanded
  std::set<std::wstring> groups;  // local groups of direct membership; empty when not asked for or unreadable
  std::shared_ptr<const LoadedUserHive> hive;  // the hive when this listing loaded it
};

// The profiles in the order of the profile list, without LocalSystem, LocalService and NetworkService. Without
// `load_hives` only users whose hive is loaded are listed. A profile that cannot be read (its folder value,
// its hive, its account when groups are asked for) is logged and left out; a missing profile list throws.
std::vector<UserProfile> EnumerateUserSids(bool load_hives, bool read_groups);

// One profile; its failures throw (the registry's exceptions, the SID and account errors, the hive's).
UserProfile GetUserProfile(const std::wstring& sid, bool load_hive, bool read_groups);

using UserHiveKey = plx::registry::key<KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE>;

// HKEY_USERS\<sid> for reading and writing; throws "Unable to open registry key 'HKEY_USERS\{}!" with the
// status of the open (2 when the hive is not loaded).
UserHiveKey OpenUserHiveKey(const std::wstring& sid);

}  // namespace plx::systools
