#include "system/processes/security/user_profiles.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::systools::EnumerateUserSids;
using plx::systools::GetUserProfile;
using plx::systools::OpenUserHiveKey;
using plx::systools::UserProfile;

constexpr const wchar_t* k_user = L"S-1-5-21-3623811015-3361044348-30300820-1001";
constexpr const wchar_t* k_anna = L"S-1-5-21-3623811015-3361044348-30300820-1002";
constexpr const wchar_t* k_local_bert = L"S-1-5-21-3623811015-3361044348-30300820-1003";
constexpr const wchar_t* k_corp_bert = L"S-1-5-21-1111111111-2222222222-3333333333-1104";
constexpr const wchar_t* k_unknown = L"S-1-5-21-3623811015-3361044348-30300820-1099";
constexpr const wchar_t* k_profile_list = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

bool hive_loaded(const std::wstring& sid) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_USERS, sid.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::vector<std::wstring> sids_of(const std::vector<UserProfile>& profiles) {
  std::vector<std::wstring> out;
  for (const UserProfile& p : profiles) out.push_back(p.sid);
  return out;
}

// The profile's user and the domain user CORP\Bert are logged on; Anna and the local Bert are not. Both Berts
// share a name, so only the domain tells their groups apart.
class UserProfiles : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    Json::Value anna, local_bert, corp_bert, s1, s2;
    anna["name"] = "Anna";
    anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
    anna["groups"].append("Users");
    local_bert["name"] = "Bert";
    local_bert["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1003";
    local_bert["groups"].append("Administrators");
    local_bert["profile"] = "C:\\Users\\Bert.DORAD-PC";
    corp_bert["name"] = "Bert";
    corp_bert["sid"] = "S-1-5-21-1111111111-2222222222-3333333333-1104";
    corp_bert["domain"] = "CORP";
    corp_bert["groups"].append("Users");
    corp_bert["groups"].append("Remote Desktop Users");
    corp_bert["profile"] = "C:\\Users\\Bert.CORP";
    s1["id"] = 1;
    s1["user"] = "User";
    s2["id"] = 2;
    s2["user"] = "CORP\\Bert";
    for (const Json::Value* a : {&anna, &local_bert, &corp_bert}) p.document["accounts"].append(*a);
    p.document["sessions"].append(s1);
    p.document["sessions"].append(s2);
    return p;
  }

  // A profile list entry of the SID, with a folder value unless `folder` is null.
  static void add_profile(const std::wstring& sid, const wchar_t* folder) {
    const std::wstring key = std::wstring(k_profile_list) + L"\\" + sid;
    if (!folder) {
      HKEY made = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made,
                                nullptr),
                ERROR_SUCCESS);
      RegCloseKey(made);
      return;
    }
    const std::wstring text(folder);
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"ProfileImagePath", REG_EXPAND_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
};

TEST_F(UserProfiles, OnlyUsersWithALoadedHiveAreListedUnlessHivesAreLoaded) {
  const auto logged_on = EnumerateUserSids(false, false);
  EXPECT_EQ(sids_of(logged_on), (std::vector<std::wstring>{k_corp_bert, k_user}));
  EXPECT_EQ(logged_on[1].profile_folder, L"C:\\Users\\User");
  EXPECT_EQ(logged_on[0].hive, nullptr);
  EXPECT_TRUE(logged_on[0].groups.empty());

  {
    const auto all = EnumerateUserSids(true, false);
    EXPECT_EQ(sids_of(all), (std::vector<std::wstring>{k_corp_bert, k_user, k_anna, k_local_bert}));
    EXPECT_TRUE(hive_loaded(k_anna));
    EXPECT_TRUE(hive_loaded(k_local_bert));
    EXPECT_EQ(all[2].profile_folder, L"C:\\Users\\Anna");
    EXPECT_NE(all[2].hive, nullptr);
    EXPECT_EQ(all[1].hive, nullptr);  // the logged-on user's hive was loaded already
  }
  // The hives the listing loaded are gone with its profiles; those of logged-on users stay.
  EXPECT_FALSE(hive_loaded(k_anna));
  EXPECT_FALSE(hive_loaded(k_local_bert));
  EXPECT_TRUE(hive_loaded(k_user));
  EXPECT_TRUE(hive_loaded(k_corp_bert));
}

TEST_F(UserProfiles, WritesThroughTheUserHiveKeyOutliveTheHiveBeingUnloaded) {
  {
    const UserProfile anna = GetUserProfile(k_anna, true, false);
    const auto key = OpenUserHiveKey(k_anna);
    const DWORD one = 1;
    ASSERT_EQ(RegSetKeyValueW(key.get(), L"Software\\Dorad", L"Seen", REG_DWORD, &one, sizeof(one)), ERROR_SUCCESS);
  }
  EXPECT_FALSE(hive_loaded(k_anna));
  const UserProfile again = GetUserProfile(k_anna, true, false);
  DWORD seen = 0, bytes = sizeof(seen);
  EXPECT_EQ(RegGetValueW(OpenUserHiveKey(k_anna).get(), L"Software\\Dorad", L"Seen", RRF_RT_REG_DWORD, nullptr,
                         &seen, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(seen, 1u);
}

TEST_F(UserProfiles, GroupsAreThoseOfTheAccountInItsDomain) {
  struct row {
    const wchar_t* sid;
    std::set<std::wstring> groups;
  };
  const row rows[] = {
      {k_user, {L"Administrators", L"Users"}},
      {k_local_bert, {L"Administrators"}},
      {k_corp_bert, {L"Remote Desktop Users", L"Users"}},
  };
  for (const row& r : rows) EXPECT_EQ(GetUserProfile(r.sid, false, true).groups, r.groups) << r.sid;
}

TEST_F(UserProfiles, ABrokenProfileIsLeftOutOfTheListingAndLeavesNoHiveLoaded) {
  // An account nobody can resolve, with a good hive file; a profile without a folder value; one whose hive
  // file is damaged.
  const std::wstring no_folder = L"S-1-5-21-3623811015-3361044348-30300820-1100";
  const std::wstring damaged = L"S-1-5-21-3623811015-3361044348-30300820-1101";
  std::filesystem::create_directories(machine().host_c("Users/Orphan"));
  std::filesystem::copy_file(machine().host_c("Users/Anna/NTUSER.DAT"), machine().host_c("Users/Orphan/NTUSER.DAT"));
  std::filesystem::create_directories(machine().host_c("Users/Damaged"));
  std::ofstream(machine().host_c("Users/Damaged/NTUSER.DAT")) << "damaged";
  add_profile(k_unknown, L"C:\\Users\\Orphan");
  add_profile(no_folder, nullptr);
  add_profile(damaged, L"C:\\Users\\Damaged");

  {
    const auto with_groups = EnumerateUserSids(true, true);
    EXPECT_EQ(sids_of(with_groups), (std::vector<std::wstring>{k_corp_bert, k_user, k_anna, k_local_bert}));
    EXPECT_FALSE(hive_loaded(k_unknown));  // loaded for it, then unloaded when its account failed
    EXPECT_FALSE(hive_loaded(damaged));
  }
  // Without groups the unknown account does not matter.
  const auto without_groups = EnumerateUserSids(true, false);
  EXPECT_EQ(sids_of(without_groups), (std::vector<std::wstring>{k_corp_bert, k_user, k_anna, k_local_bert, k_unknown}));

  try {
    GetUserProfile(damaged, true, false);
    ADD_FAILURE() << "a damaged hive loaded";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_BADDB));
    EXPECT_NE(std::string(e.what()).find("Unable to open the registry hive of the user '" +
                                         std::string(damaged.begin(), damaged.end()) + "'!"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(GetUserProfile(k_unknown, false, true), plx::exceptions::error);
  EXPECT_THROW(GetUserProfile(no_folder, false, false), plx::exceptions::error);
}

TEST_F(UserProfiles, WithoutAProfileListTheListingFails) {
  ASSERT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, k_profile_list), ERROR_SUCCESS);
  EXPECT_THROW(EnumerateUserSids(false, false), plx::exceptions::error);
}

TEST_F(UserProfiles, OpeningTheHiveOfAUserWhoIsNotLoadedFailsWithNotFound) {
  try {
    OpenUserHiveKey(k_anna);
    ADD_FAILURE() << "opened a hive that is not loaded";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(std::string(e.what()).find("Unable to open registry key 'HKEY_USERS\\S-1-5-21-3623811015-3361044348-"
                                         "30300820-1002!"),
              std::string::npos)
        << e.what();
  }
  EXPECT_NE(OpenUserHiveKey(k_user).get(), nullptr);
}

}  // namespace
