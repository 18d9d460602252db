// Registry hives as files: a tree of keys and values that RegLoadKeyW puts below HKEY_USERS or
// HKEY_LOCAL_MACHINE and RegUnLoadKeyW writes back to its file (see docs/formats/hive-file.md). The store
// remembers each loaded hive's root key and file in its `hives` table.
//
// Thread safety: the store functions run with registry_store::mutex held; the file functions touch only the
// file they are given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/detail/registry_store.h"

namespace plx::platform {
class machine;
}  // namespace plx::platform

namespace plx::platform::detail {

struct hive_value {
  std::wstring name;
  DWORD type = 0;
  std::vector<std::uint8_t> data;  // the value's Windows byte image
};

struct hive_key {
  std::wstring name;
  std::wstring key_class;
  bool link = false;
  std::vector<hive_value> values;  // in the key's value order
  std::vector<hive_key> children;
};

// ERROR_SUCCESS, or ERROR_BADDB for a file that is not a hive (ERROR_FILE_NOT_FOUND when it is missing).
LSTATUS read_hive_file(const std::filesystem::path& file, hive_key& root);
// Writes a new file beside `file` and moves it into place, so a failed save keeps the old file.
LSTATUS write_hive_file(const std::filesystem::path& file, const hive_key& root);

// The non-volatile keys and values from `id` down (volatile keys are not saved, as Windows saves none).
hive_key read_subtree(registry_store& s, std::int64_t id);
// Inserts `root` and everything below it under `parent` (inside the caller's write transaction).
std::int64_t insert_subtree(registry_store& s, std::int64_t parent, const hive_key& root, std::uint64_t now);
// Records `key` as the root of a hive loaded from the Windows path `file`.
void record_hive(registry_store& s, std::int64_t key, const std::wstring& file);

// The profile list and the users' hives of a new machine: the hives of the profile's user and of users
// logged on in its sessions are loaded, every account's profile folder holds its NTUSER.DAT.
void provision_user_profiles(registry_store& s, std::int64_t machine_key, std::int64_t users_key, const machine& m);

}  // namespace plx::platform::detail
