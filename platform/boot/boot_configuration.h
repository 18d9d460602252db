// The machine's boot configuration store ("bcd.json" in the machine root) and the commands of the boot
// configuration editor over it. The store holds boot loader entries (an identifier in braces, a description
// and named values, of which "safeboot" is "network" or "minimal"), the default entry, the entry the current
// boot started from and the one-time boot sequence. "{current}" and "{default}" name those two entries.
// A restart boots the first entry of the sequence once (then the sequence is empty) or else the default
// entry, in Safe Mode by that entry's "safeboot" value.
//
// Thread safety: the store functions serialise across the machine's processes with a lock file of the root;
// edit_boot_store works on the caller's value only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/machine/detail/host_file_lock.h"
#include "platform/base/types.h"

namespace plx::platform {

struct boot_entry {
  std::wstring identifier;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case
  std::wstring description;
  std::map<std::wstring, std::wstring> values;  // element name -> text, names in lower case
};

struct boot_store {
  std::vector<boot_entry> entries;
  std::wstring default_entry;
  std::wstring current_entry;
  std::vector<std::wstring> boot_sequence;

  // The entry an identifier names ("{current}", "{default}" or an entry's own, in any letter case); null
  // when none does.
  const boot_entry* find(const std::wstring& identifier) const;
  boot_entry* find(const std::wstring& identifier);
  bool operator==(const boot_store&) const = default;
};

bool operator==(const boot_entry& a, const boot_entry& b);

// A store with one entry, default and current, whose "safeboot" follows `safe_mode` (1 minimal, 2 network).
boot_store initial_boot_store(const std::wstring& identifier, int safe_mode);

// A fresh random identifier in braces.
std::wstring new_boot_identifier();

// The Safe Mode of a boot from `entry`: 2 for "network", 1 for "minimal", 0 otherwise.
int safe_mode_of(const boot_entry& entry);

struct boot_edit_result {
  DWORD exit_code = 0;  // 0, or 1 with the error text as output
  std::string output;   // lines ending in "\r\n"
};

// One command of the editor (its arguments without the program): "/v"; "/copy ID /d TEXT"; "/set [ID]
// safeboot network|minimal"; "/deletevalue [ID] safeboot"; "/bootsequence ID..."; "/delete ID" (an entry's own identifier, not the default entry's). Options in any
// letter case. A refused command leaves `store` as it was. `new_identifier` names the entry of a copy.
boot_edit_result edit_boot_store(boot_store& store, const std::vector<std::wstring>& arguments,
                                 const std::function<std::wstring()>& new_identifier);

// Holds the machine's store lock for a scope.
class boot_store_lock : public detail::host_file_lock {
 public:
  boot_store_lock();
};

// Reads the machine's store, creating it (from the profile's safe_mode) when it is missing; false for a file
// that cannot be read as a store. Call under a boot_store_lock.
bool load_boot_store(boot_store& store);
// Writes the store atomically; false on failure. Call under a boot_store_lock.
bool save_boot_store(const boot_store& store);

// What a restart boots: takes the first entry of the sequence (or the default), clears the sequence, makes
// that entry the current one and answers its Safe Mode; the profile's safe_mode when the store is unusable.
int boot_next_entry();

}  // namespace plx::platform
