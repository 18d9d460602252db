// The users of the per-user script tests: the profile's logged-on user and Anna, whose hive is not loaded
// (groups as given), besides the three service accounts of every machine; and their shell folder values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>

#include "platform/machine/machine.h"
#include "system/processes/security/user_profiles.h"
#include "system/registry/registry_functions.h"

namespace plx::repository::testing {

constexpr const wchar_t* kUser = L"S-1-5-21-3623811015-3361044348-30300820-1001";
constexpr const wchar_t* kAnna = L"S-1-5-21-3623811015-3361044348-30300820-1002";
constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

inline platform::machine_profile ProfileWithAnna(const std::vector<std::string>& groups) {
  platform::machine_profile p;
  Json::Value anna;
  anna["name"] = "Anna";
  anna["sid"] = "S-1-5-21-3623811015-3361044348-30300820-1002";
  for (const std::string& group : groups) anna["groups"].append(group);
  p.document["accounts"].append(anna);
  return p;
}

// Writes a shell folder value into the user's hive, loading it for the write when needed.
inline void SetShellFolder(const wchar_t* sid, const wchar_t* name, const std::wstring& value) {
  const systools::UserProfile user = systools::GetUserProfile(sid, true, false);
  ASSERT_TRUE(registry::set_string(systools::OpenUserHiveKey(sid).get(), kShellFolders, name, value.c_str(), REG_SZ));
}

}  // namespace plx::repository::testing
