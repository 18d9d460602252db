// Keys of the registry store: path parsing, the WOW64 views, predefined roots, the HKEY_CLASSES_ROOT merge,
// symbolic links, creation and deletion. Every function here runs with the store's mutex held and reports
// failures as Windows codes (SQLite failures are thrown as registry_failure).
//
// Thread safety: callers hold registry_store::mutex.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/detail/registry_store.h"
#include "platform/objects/handles.h"

namespace plx::platform::detail {

constexpr std::size_t k_max_key_name = 255;
constexpr std::size_t k_max_value_name = 16383;

// Splits a subkey path at backslashes, skipping empty parts; ERROR_INVALID_PARAMETER for a part longer than
// a key name may be.
LSTATUS split_key_path(const wchar_t* subkey, std::vector<std::wstring>& names);

// Whether an access mask asks for the 32-bit view (the process's own view unless it names one).
bool wants_32bit_view(const registry_store& s, REGSAM desired);

// Where `names` below `base` lead in a view: the key to walk from and the names below it.
void view_path(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
               key_ref& from, std::vector<std::wstring>& rest);

// The key a predefined HKEY stands for; ERROR_INVALID_HANDLE for an HKEY that is not one of them.
bool is_predefined(HKEY key);
LSTATUS predefined_ref(registry_store& s, HKEY key, key_ref& out);

struct key_row {
  bool exists = false;
  bool is_volatile = false;
  bool link = false;
  std::vector<std::uint8_t> sd;  // the key's own descriptor, self-relative; empty: none (open to everyone)
};
key_row read_key(registry_store& s, std::int64_t id);

// What a caller asks of a key: the rights (generic ones mapped as keys map them; MAXIMUM_ALLOWED: all the
// descriptor gives) and whether a backup or restore privilege passes over the descriptor. `granted`
// receives the rights the handle gets.
struct key_access {
  ACCESS_MASK desired = 0;
  bool bypass = false;
  ACCESS_MASK granted = 0;
};
// The rights a key's descriptor gives the calling thread's token: all of them for a key without one.
ACCESS_MASK key_rights(const std::vector<std::uint8_t>& sd);
// ERROR_SUCCESS with `a.granted` set, or ERROR_ACCESS_DENIED when the descriptor refuses a right asked for.
LSTATUS check_key_access(const std::vector<std::uint8_t>& sd, key_access& a);
// The fresh machine's descriptors of a tree: `root_sddl` for the key `id`, `below_sddl` (its entries marked
// inherited) for every key below it that has none yet. Inside the caller's write transaction.
void give_tree_descriptor(registry_store& s, std::int64_t id, const wchar_t* root_sddl, const wchar_t* below_sddl);
// The descriptors Windows gives HKLM\SOFTWARE and HKLM\SYSTEM (administrators and SYSTEM full control, users
// read) and a user's own hive (full control to the user, SYSTEM and administrators, restricted code read).
void give_machine_descriptors(registry_store& s, std::int64_t machine_key);
void give_user_hive_descriptor(registry_store& s, std::int64_t hive_key, const std::wstring& user_sid);
// Replaces a key's descriptor (empty: none) and tells those who watch its security.
void set_key_descriptor(registry_store& s, const key_ref& key, const std::vector<std::uint8_t>& sd);

// Opens `names` below `base`: ERROR_FILE_NOT_FOUND when a part is missing; with `access`, ERROR_ACCESS_DENIED
// when the key's descriptor refuses what it asks (without, the machine's own look, which nothing refuses).
// `open_link` opens a final link key itself instead of its target.
LSTATUS open_key(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                 bool open_link, key_ref& out, key_access* access = nullptr);
// The keys whose subkeys a key seen through HKEY_CLASSES_ROOT shows: the key itself, then its twin on the
// other side of the merge (the user's classes first, the machine's after) when that exists.
std::vector<std::int64_t> classes_sides(registry_store& s, const key_ref& ref);
// Opens or creates. A new key directly below a hive root (\Registry\Machine, \Registry\User) is refused
// with ERROR_ACCESS_DENIED, as is one whose parent's descriptor does not give the caller KEY_CREATE_SUB_KEY
// and an existing key whose descriptor refuses what `access` asks; more than k_max_new_levels new levels at
// once give ERROR_INVALID_PARAMETER. A new key takes `given` (self-relative) as its descriptor, else what its
// parent's passes on.
constexpr std::size_t k_max_new_levels = 32;
LSTATUS create_key(registry_store& s, const key_ref& base, const std::vector<std::wstring>& names, bool view32,
                   DWORD options, const std::wstring& key_class, key_ref& out, DWORD& disposition,
                   key_access* access = nullptr, const std::vector<std::uint8_t>* given = nullptr);
// Deletes one key without subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS delete_key(registry_store& s, const key_ref& key);
// Deletes the subkeys and values of a key, and the key itself when `include_self`.
LSTATUS delete_tree(registry_store& s, const key_ref& key, bool include_self);
// The same inside the caller's write transaction, for any key (hive roots too).
LSTATUS erase_tree(registry_store& s, const key_ref& key, bool include_self);

// The ids path of a key's parent.
std::string parent_ids(const std::string& ids);
std::int64_t parent_id(const std::string& ids);

// Sets a key's last-write time; false when the key no longer exists.
bool touch_key(registry_store& s, std::int64_t id);

// "\REGISTRY\MACHINE\SOFTWARE\..." of a key (its upper-cased path), plus more names below it.
std::wstring key_name(const key_ref& key, const std::vector<std::wstring>& below = {});

// The process's object behind a registry HKEY.
class registry_key : public object {
 public:
  ~registry_key() override;
  object_kind kind() const override { return object_kind::other; }
  std::shared_ptr<registry_store> store;
  key_ref ref;
};

// What an API entry works on: the store, the key and the rights of the handle.
struct key_context {
  std::shared_ptr<registry_store> store;
  std::shared_ptr<registry_key> object;  // null for a predefined key
  key_ref ref;
  ACCESS_MASK access = 0;
};

// Looks up an HKEY (without touching the store); ERROR_INVALID_HANDLE when it is not a registry key.
LSTATUS find_handle(HKEY key, key_context& out);
// Completes find_handle under the store's mutex (predefined keys are resolved here).
LSTATUS bind_handle(HKEY key, key_context& c);

// Runs `body` on the key of an HKEY with the store's mutex held, in one transaction of the store (`kind`),
// mapping store failures to Windows codes.
template <typename Body>
LSTATUS with_key(HKEY key, Body&& body, store_call kind = store_call::read) {
  key_context c;
  // Opening the store for the first time can fail too (a store that stays locked); that is an error code.
  try {
    if (LSTATUS st = find_handle(key, c)) return st;
  } catch (const registry_failure& f) {
    return f.code;
  }
  std::lock_guard<std::recursive_mutex> g(c.store->mutex);
  // The transaction's own destructor undoes it when a failure leaves the body.
  try {
    call_transaction t(*c.store, kind);
    LSTATUS st = bind_handle(key, c);
    if (!st) st = body(c);
    t.finish();
    return st;
  } catch (const registry_failure& f) {
    return f.code;
  } catch (const std::bad_alloc&) {
    return static_cast<LSTATUS>(8);
  }
}

// A new HKEY for a key.
LSTATUS new_handle(const std::shared_ptr<registry_store>& store, const key_ref& ref, ACCESS_MASK access,
                   HKEY* result);

}  // namespace plx::platform::detail
