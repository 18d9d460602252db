// Keys: creation and disposition, views, volatile keys, links, deleted keys, access switches, trees, HKCR.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/detail/pending_renames.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "tests/support/machine_fixture.h"

namespace {

// Drives the Win32 registry calls against the machine that the machine_test fixture sets up, and
// checks status codes and stored results. Small helpers wrap the calls: one creates a key and
// hands its open handle to the caller, others open and close within themselves, and a failed read
// comes back as a marker string. Many tests write by one route and read by another, so a redirect,
// a link or a merged root is proven by where the value turns up. Tests for an ordinary process
// come first, then a 32-bit process, then the 32-bit view, run once for each listed Windows build.
HKEY create(HKEY root, const wchar_t* path, DWORD options = 0, REGSAM sam = KEY_ALL_ACCESS, DWORD* how = nullptr) {
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path, 0, nullptr, options, sam, nullptr, &k, how)) << path;
  return k;
}

// Reports only whether the key can be opened: a handle that was obtained is closed again here, so
// callers have nothing to release.
LSTATUS open_status(HKEY root, const wchar_t* path, REGSAM sam = KEY_READ) {
  HKEY k = nullptr;
  const LSTATUS st = RegOpenKeyExW(root, path, 0, sam, &k);
  if (k) RegCloseKey(k);
  return st;
}

// Any failure yields "?", a text that no test stores, so a missing value shows up as a readable
// mismatch. The flags go to RegGetValueW, where RRF_SUBKEY_WOW6464KEY or RRF_SUBKEY_WOW6432KEY
// picks the view in which the path is opened. A null name reads the key's default value.
std::wstring read_sz(HKEY root, const wchar_t* path, const wchar_t* name, DWORD flags = 0) {
  wchar_t buffer[512];
  // The size is in bytes, not characters, and the call overwrites it.
  DWORD size = sizeof(buffer);
  if (RegGetValueW(root, path, name, RRF_RT_REG_SZ | flags, nullptr, buffer, &size) != ERROR_SUCCESS) return L"?";
  return buffer;
}

// RegSetKeyValueW creates missing keys along the path, so tests use this to build whole branches
// in one step. A null path writes to the given key itself. The ASSERT leaves only this helper when
// it fails, and the calling test goes on.
void set_sz(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text) {
  // The stored size counts the terminator: for L"1" it is (1 + 1) * sizeof(wchar_t) bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(root, path, name, REG_SZ, text.c_str(),
                                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))));
}

// Collects names in the order the enumeration returns them, so callers can check the sort order
// too. The loop ends on any status other than success, which means an error gives a short or empty
// list, not a failure.
std::vector<std::wstring> subkeys(HKEY key) {
  std::vector<std::wstring> names;
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // This must be set again on each pass, because the call replaces the capacity with the length
    // of the name it returned. 256 characters hold the longest key name, 255, and its terminator.
    DWORD chars = 256;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  return names;
}

using registry_keys = plx::testing::machine_test;

TEST_F(registry_keys, create_reports_disposition_and_names_keep_case) {
  DWORD how = 0;
  HKEY k = create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\Mixed Case", 0, KEY_ALL_ACCESS, &how);
  EXPECT_EQ(REG_CREATED_NEW_KEY, how);
  RegCloseKey(k);
  // Other letter case and a trailing backslash still reach the key made above, so the disposition
  // changes to "opened existing".
  k = create(HKEY_LOCAL_MACHINE, L"software\\DORAD\\mixed case\\", 0, KEY_ALL_ACCESS, &how);
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, how);
  RegCloseKey(k);
  create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\alpha", 0, KEY_ALL_ACCESS, nullptr);

  HKEY parent = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad", 0, KEY_READ, &parent));
  // The order ignores case: by plain character codes "Mixed Case" would come before "alpha". The
  // spelling is that of the first creation, not of the later open in other case.
  EXPECT_EQ((std::vector<std::wstring>{L"alpha", L"Mixed Case"}), subkeys(parent));
  // From here on this local hides the helper function of the same name, so the helper has to be
  // called before it.
  DWORD subkeys = 0, max_len = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(parent, nullptr, nullptr, nullptr, &subkeys, &max_len, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(2u, subkeys);
  // "Mixed Case" has 10 characters; the reported maximum leaves out the terminator.
  EXPECT_EQ(10u, max_len);
  // The key's security decides, not the parent handle's rights: a KEY_READ handle creates subkeys.
  EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(parent, L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, &how));
  EXPECT_EQ(REG_CREATED_NEW_KEY, how);
  RegCloseKey(k);
  RegCloseKey(parent);
  EXPECT_EQ(ERROR_SUCCESS, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad\\New"));
}

TEST_F(registry_keys, create_refuses_keys_below_hive_roots_and_too_many_levels) {
  // Each row is one create call. The root keys of the machine and of the users take no new direct
  // children, while opening an existing child through the create call works.
  struct row {
    HKEY root;
    const wchar_t* path;
    LSTATUS expected;
  };
  const row rows[] = {
      {HKEY_LOCAL_MACHINE, L"Dorad", ERROR_ACCESS_DENIED},
      {HKEY_LOCAL_MACHINE, L"Dorad\\Below", ERROR_ACCESS_DENIED},
      {HKEY_USERS, L"Dorad", ERROR_ACCESS_DENIED},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE", ERROR_SUCCESS},  // opening one that is there is fine
      {HKEY_USERS, L".DEFAULT", ERROR_SUCCESS},
      {HKEY_CURRENT_USER, L"Dorad", ERROR_SUCCESS},  // the user's key is no hive root
  };
  for (const auto& r : rows) {
    HKEY k = nullptr;
    EXPECT_EQ(r.expected, RegCreateKeyExW(r.root, r.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr))
        << r.path;
    // Only the rows that succeed leave a handle to close; k starts out null in each pass.
    if (k) RegCloseKey(k);
  }
  // A refused create must leave no key behind. The "Dorad\\Below" row is covered as well, since it
  // would have needed "Dorad" first.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_LOCAL_MACHINE, L"Dorad"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_USERS, L"Dorad"));
  HKEY machine = nullptr;
  // A null path opens the root itself and gives a real handle in place of the predefined one. The
  // create below shows that the refusal holds for that handle too.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS, &machine));
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyExW(machine, L"Dorad", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                                                 nullptr));
  RegCloseKey(machine);

  // 32 new levels in one call are the most; existing levels above them do not count.
  std::wstring levels;
  // Builds "\\L0\\L1" up to "\\L31", which is 32 levels, each with its own leading backslash,
  // ready to be appended to a parent path.
  for (int i = 0; i < 32; ++i) levels += L"\\L" + std::to_wstring(i);
  // The parent has to exist beforehand. Then the next call adds exactly 32 levels and stays within
  // the limit.
  RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\Deep"));
  DWORD how = 0;
  RegCloseKey(create(HKEY_CURRENT_USER, (L"Software\\Deep" + levels).c_str(), 0, KEY_ALL_ACCESS, &how));
  EXPECT_EQ(REG_CREATED_NEW_KEY, how);
  // "Deeper" does not exist yet, so it counts as well: 1 + 32 = 33 new levels, one too many.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\Deeper" + levels).c_str(), 0,
                                                     nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  // The limit is checked before anything is created; not even the first level remains.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_CURRENT_USER, L"Software\\Deeper"));
}

TEST_F(registry_keys, bad_input_is_refused) {
  HKEY k = nullptr;
  // One character more than the 255 that a key name may have.
  const std::wstring long_name(256, L'k');
  EXPECT_EQ(ERROR_INVALID_PARAMETER,
            RegCreateKeyExW(HKEY_CURRENT_USER, long_name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_CURRENT_USER, long_name.c_str(), 0, KEY_READ, &k));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, nullptr));
  // Create needs a path, unlike open, which takes null to mean the key itself.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_CURRENT_USER, nullptr, 0, nullptr, 0, KEY_READ, nullptr, &k,
                                                     nullptr));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(reinterpret_cast<HKEY>(0x40), L"x", 0, KEY_READ, &k));
  // The cast through LONG sign-extends the value on 64-bit builds, which is how the predefined
  // root handles are formed. A value that merely looks like a root must still be refused.
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyExW(reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000004))),
                                                L"x", 0, KEY_READ, &k));
  // A well-formed path to a key that is not there gives a different status from the malformed
  // requests above.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Missing"));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKeyW(HKEY_CURRENT_USER, nullptr));
}

TEST_F(registry_keys, handles_to_deleted_keys_fail_with_key_deleted) {
  // The handle stays open across the deletion below, because the test is about what it can still
  // do afterwards.
  HKEY k = create(HKEY_CURRENT_USER, L"Software\\Doomed");
  ASSERT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyW(HKEY_CURRENT_USER, L"Software"));  // has subkeys
  // Deletion succeeds although a handle is open; the key leaves the tree at once and the handle
  // turns stale.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Doomed"));
  const DWORD one = 1;
  EXPECT_EQ(ERROR_KEY_DELETED, RegSetValueExW(k, L"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  // Without the deletion this would report a missing value, so the stale key is noticed before the
  // name is looked up.
  EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(k, L"x", nullptr, nullptr, nullptr, nullptr));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyExW(k, L"child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr));
  // By path the key is simply absent; ERROR_KEY_DELETED is seen only through a handle opened
  // before the deletion.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Doomed"));
  // A stale handle still has to be closed, and closing it succeeds.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(k));
}

TEST_F(registry_keys, volatile_keys_refuse_persistent_children_and_go_at_restart) {
  HKEY v = create(HKEY_CURRENT_USER, L"Software\\Volatile", REG_OPTION_VOLATILE);
  HKEY k = nullptr;
  // The parent is volatile and this request has no volatile option. A persistent child would
  // outlive its parent, so the create is refused; the same request with the option passes below.
  EXPECT_EQ(ERROR_CHILD_MUST_BE_VOLATILE, RegCreateKeyExW(v, L"Persistent", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                                         &k, nullptr));
  RegCloseKey(create(v, L"AlsoVolatile", REG_OPTION_VOLATILE));
  RegCloseKey(v);
  RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\Kept"));
  // Drops volatile keys directly, without a restart. The persistent sibling shows that nothing
  // else under the same parent goes with them.
  plx::platform::detail::registry_drop_volatile_keys();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_CURRENT_USER, L"Software\\Volatile"));
  EXPECT_EQ(ERROR_SUCCESS, open_status(HKEY_CURRENT_USER, L"Software\\Kept"));

  // A second volatile key is needed because the first is already gone; this one must vanish
  // through the whole restart.
  RegCloseKey(create(HKEY_CURRENT_USER, L"Software\\Volatile2", REG_OPTION_VOLATILE));
  plx::platform::start_new_boot();
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_CURRENT_USER, L"Software\\Volatile2"));
}

TEST_F(registry_keys, links_are_followed_unless_opened_as_links) {
  // Written through CurrentControlSet and read back through ControlSet001: the value is found only
  // if the first name is followed as a link to the second.
  set_sz(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\Dorad", L"ImagePath", L"C:\\d.sys");
  EXPECT_EQ(L"C:\\d.sys", read_sz(HKEY_LOCAL_MACHINE, L"SYSTEM\\ControlSet001\\Services\\Dorad", L"ImagePath"));
  EXPECT_EQ(L"DORAD-PC", read_sz(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                    L"ComputerName"));

  HKEY link = create(HKEY_CURRENT_USER, L"Software\\Link", REG_OPTION_CREATE_LINK);
  // A link target is an absolute path in the \\Registry namespace, so HKEY_LOCAL_MACHINE is
  // spelled \\Registry\\Machine here.
  const std::wstring target = L"\\Registry\\Machine\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Unlike REG_SZ text, the target is stored without a terminator, so the size is the bare
  // character count times the character size.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                          reinterpret_cast<const BYTE*>(target.data()),
                                          static_cast<DWORD>(target.size() * sizeof(wchar_t))));
  RegCloseKey(link);
  // ProductName exists only at the target, so reading it through the link's path proves that the
  // link was followed.
  EXPECT_EQ(L"Windows 10 Pro", read_sz(HKEY_CURRENT_USER, L"Software\\Link", L"ProductName"));

  HKEY raw = nullptr;
  // REG_OPTION_OPEN_LINK stops at the link key itself, so its own value becomes visible and the
  // target's values do not.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Link", REG_OPTION_OPEN_LINK, KEY_READ, &raw));
  DWORD type = 0, size = 0;
  // A null data pointer asks only for type and size.
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(raw, L"SymbolicLinkValue", nullptr, &type, nullptr, &size));
  EXPECT_EQ(REG_LINK, type);
  EXPECT_EQ(target.size() * sizeof(wchar_t), size);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(raw, L"ProductName", nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(raw);
  // Deleting by path removes the link and not what it points to, which the next line confirms.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Link"));
  EXPECT_EQ(ERROR_SUCCESS, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
}

TEST_F(registry_keys, access_denied_switch_blocks_opening_and_deleting) {
  // Creates both levels, so that a key exists below the one that is about to be locked.
  RegCloseKey(create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked\\Inner"));
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked", true));
  EXPECT_EQ(ERROR_ACCESS_DENIED, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked"));
  HKEY k = nullptr;
  // The create call on an existing key is an open, and it is refused like one.
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked", 0, nullptr, 0, KEY_READ, nullptr, &k, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked"));
  // The switch blocks the named key, not the way through it: a key below can still be opened by
  // its full path. This also shows that the refused tree deletion removed nothing.
  EXPECT_EQ(ERROR_SUCCESS, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked\\Inner"));
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::set_registry_access_denied(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked", false));
  EXPECT_EQ(ERROR_SUCCESS, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Locked"));
}

TEST_F(registry_keys, delete_tree_removes_subtree_or_only_contents) {
  set_sz(HKEY_CURRENT_USER, L"Software\\Tree\\A\\B", L"v", L"1");
  set_sz(HKEY_CURRENT_USER, L"Software\\Tree", L"top", L"1");
  HKEY tree = create(HKEY_CURRENT_USER, L"Software\\Tree");
  // With a null path the contents go and the key stays, so the same handle can be queried
  // afterwards.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(tree, nullptr));
  // Starting at 1 makes sure that the zeros checked below were written by the call.
  DWORD subkeys = 1, values = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(tree, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, subkeys);
  EXPECT_EQ(0u, values);
  RegCloseKey(tree);
  // Fills the emptied key again, so that deletion by path has a subtree to remove along with the
  // key.
  set_sz(HKEY_CURRENT_USER, L"Software\\Tree\\A\\B", L"v", L"1");
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tree"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_CURRENT_USER, L"Software\\Tree"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tree"));
}

TEST_F(registry_keys, classes_root_prefers_the_user_and_creates_in_the_machine) {
  // ".dorad" exists only for the machine and ".both" on both sides, with texts that name the side,
  // so each read through HKCR tells where it was answered.
  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.dorad", nullptr, L"machine");
  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.both", nullptr, L"machine");
  set_sz(HKEY_CURRENT_USER, L"Software\\Classes\\.both", nullptr, L"user");
  EXPECT_EQ(L"machine", read_sz(HKEY_CLASSES_ROOT, L".dorad", nullptr));
  EXPECT_EQ(L"user", read_sz(HKEY_CLASSES_ROOT, L".both", nullptr));
  set_sz(HKEY_CLASSES_ROOT, L".new", nullptr, L"created");
  // ".both" exists for the user, but its "shell" subkey exists on neither side, so this write has
  // to create a key.
  set_sz(HKEY_CLASSES_ROOT, L".both\\shell", nullptr, L"user shell");
  EXPECT_EQ(L"created", read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.new", nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_CURRENT_USER, L"Software\\Classes\\.new"));
  // New keys go to the machine even below a key the user has; reads still see them through HKCR.
  EXPECT_EQ(L"user shell", read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.both\\shell", nullptr));
  EXPECT_EQ(L"user shell", read_sz(HKEY_CLASSES_ROOT, L".both\\shell", nullptr));
}

TEST_F(registry_keys, classes_root_lists_both_sides_once) {
  // Two subkeys on each side, one of them shared and differing only in case: four keys that have
  // to be listed as three names.
  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.dorad\\m1", nullptr, L"x");
  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.dorad\\Both", nullptr, L"x");
  set_sz(HKEY_CURRENT_USER, L"Software\\Classes\\.dorad\\u1", nullptr, L"x");
  set_sz(HKEY_CURRENT_USER, L"Software\\Classes\\.dorad\\BOTH", nullptr, L"x");
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, L".dorad", 0, KEY_READ, &key));
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[64];
    DWORD length = 64;
    const LSTATUS st = RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Only the proper end code ends this loop. Any other status fails the test, so a merge that
    // breaks off early is not taken for a short list.
    if (st == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(ERROR_SUCCESS, st);
    // Uses the returned length, which also checks that it leaves out the terminator.
    names.emplace_back(name, length);
  }
  // In name order, the user's spelling where both sides have the key.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"BOTH", L"m1", L"u1"}));
  DWORD subkeys = 0, longest = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(subkeys, 3u);
  // The longest merged name is "BOTH" with 4 characters; "m1" and "u1" have 2.
  EXPECT_EQ(longest, 4u);
  RegCloseKey(key);
  // A key seen directly lists only its own subkeys.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.dorad", 0, KEY_READ, &key));
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr));
  // Only "m1" and "Both" belong to the machine side.
  EXPECT_EQ(subkeys, 2u);
  RegCloseKey(key);
}

TEST_F(registry_keys, current_user_and_config_roots) {
  const auto& p = plx::platform::current_machine().profile();
  set_sz(HKEY_CURRENT_USER, L"Software\\Dorad", L"v", L"mine");
  // The current user's key is the one below HKEY_USERS named by the profile's SID, so a value
  // written through one root is read through the other.
  EXPECT_EQ(L"mine", read_sz(HKEY_USERS, (p.user_sid + L"\\Software\\Dorad").c_str(), L"v"));
  HKEY user = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenCurrentUser(KEY_READ, &user));
  EXPECT_EQ(L"mine", read_sz(user, L"Software\\Dorad", L"v"));
  RegCloseKey(user);
  // The current configuration stands on hardware profile 0001 of ControlSet001, where the value
  // has to turn up.
  set_sz(HKEY_CURRENT_CONFIG, L"Software", L"c", L"config");
  EXPECT_EQ(L"config", read_sz(HKEY_LOCAL_MACHINE,
                               L"SYSTEM\\ControlSet001\\Hardware Profiles\\0001\\Software", L"c"));
  // Closing a predefined root reports success, so callers need not tell roots from opened handles.
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST_F(registry_keys, pending_renames_keep_windows_layout) {
  using plx::platform::detail::pending_rename;
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::detail::append_pending_rename({L"\\??\\C:\\a.tmp", L"!\\??\\C:\\a.dll"}));
  // An empty target stands for deletion at restart. It has to be kept as an empty string, or the
  // following entries would lose their pairing of source and target.
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::detail::append_pending_rename({L"\\??\\C:\\old.dll", L""}));
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::detail::append_pending_rename({L"\\??\\C:\\b", L"\\??\\C:\\c"}));
  const wchar_t* path = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  wchar_t buffer[256];
  DWORD size = sizeof(buffer), type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, path, L"PendingFileRenameOperations", RRF_RT_ANY, &type,
                                        buffer, &size));
  // The explicit length keeps the embedded terminators, at which the constructor would otherwise
  // stop. The pairs take 13 + 14, 15 + 1 and 9 + 9 characters with their terminators, 61 in all,
  // and the closing terminator makes 62.
  const std::wstring expected(L"\\??\\C:\\a.tmp\0!\\??\\C:\\a.dll\0\\??\\C:\\old.dll\0\0\\??\\C:\\b\0\\??\\C:\\c\0\0",
                              62);
  EXPECT_EQ(REG_MULTI_SZ, type);
  // Compares the raw characters by size. Reading up to the first empty string would stop at the
  // empty target of the second pair.
  EXPECT_EQ(expected, std::wstring(buffer, size / sizeof(wchar_t)));
  std::vector<pending_rename> ops;
  // Taking the entries returns them in the order they were appended, with the "!" prefix still in
  // place, and removes the value, as the last check shows.
  ASSERT_EQ(ERROR_SUCCESS, plx::platform::detail::take_pending_renames(ops));
  ASSERT_EQ(3u, ops.size());
  EXPECT_EQ(L"!\\??\\C:\\a.dll", ops[0].target);
  EXPECT_EQ(L"\\??\\C:\\old.dll", ops[1].source);
  EXPECT_EQ(L"", ops[1].target);
  EXPECT_EQ(L"\\??\\C:\\c", ops[2].target);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegGetValueW(HKEY_LOCAL_MACHINE, path, L"PendingFileRenameOperations", RRF_RT_ANY, nullptr, nullptr, nullptr));
}


TEST_F(registry_keys, roots_built_on_ordinary_keys_survive_their_deletion_and_recreation) {
  // One row per root that is a view of an ordinary key. The last two members name the same key,
  // once through that root and once directly.
  struct recreate_case {
    const char* label;
    const wchar_t* deleted;  // below HKLM or HKCU, deleted and created again
    HKEY deleted_root;
    HKEY root;               // the root that stands on it
    const wchar_t* through_root;
    const wchar_t* direct;   // the same key below deleted_root
  };
  const recreate_case cases[] = {
      {"user classes", L"Software\\Classes", HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, L".u",
       L"Software\\Classes\\.u"},
      {"machine classes", L"SOFTWARE\\Classes", HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, L".m",
       L"SOFTWARE\\Classes\\.m"},
      {"current config", L"SYSTEM\\ControlSet001\\Hardware Profiles\\0001", HKEY_LOCAL_MACHINE,
       HKEY_CURRENT_CONFIG, L"Software\\c", L"SYSTEM\\ControlSet001\\Hardware Profiles\\0001\\Software\\c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Use the root once, so that the process has resolved it.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(c.root, c.through_root));
    // Removes the very key the root stands on, not just its contents. A root that kept hold of it
    // would now lead to a deleted key.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(c.deleted_root, c.deleted));
    RegCloseKey(create(c.deleted_root, c.deleted));
    // Written directly before the root is used for writing. In the "user classes" row this makes
    // ".u" exist for the user, so the later write through HKCR lands there and does not create a
    // machine key.
    set_sz(c.deleted_root, c.direct, nullptr, L"again");
    EXPECT_EQ(L"again", read_sz(c.root, c.through_root, nullptr));
    set_sz(c.root, c.through_root, L"v", L"through the root");
    EXPECT_EQ(L"through the root", read_sz(c.deleted_root, c.direct, L"v"));
  }
}

// Makes the test process count as 32-bit, while the rest of the profile keeps its defaults. Paths
// without a view flag therefore go to the 32-bit view in tests of this fixture.
class registry_wow64 : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.process_architecture = L"x86";
    return p;
  }
};

TEST_F(registry_wow64, software_is_redirected_except_shared_keys) {
  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad", L"v", L"32");
  // The 64-bit flag turns redirection off for this read, so WOW6432Node can be named as an
  // ordinary key.
  EXPECT_EQ(L"32", read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Dorad", L"v", RRF_SUBKEY_WOW6464KEY));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Dorad", KEY_READ | KEY_WOW64_64KEY));
  // One path gives two answers: the value depends only on the view in which it is opened.
  EXPECT_EQ(L"C:\\Program Files (x86)",
            read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir"));
  EXPECT_EQ(L"C:\\Program Files", read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                          L"ProgramFilesDir", RRF_SUBKEY_WOW6464KEY));

  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\d.exe", nullptr, L"shared");
  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\.d", nullptr, L"shared class");
  // Most classes are shared between the views but CLSID is not, so this write ends up below
  // Classes\\WOW6432Node, where it is read further down.
  set_sz(HKEY_CLASSES_ROOT, L"CLSID\\{1}", nullptr, L"32-bit class");
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ | KEY_WOW64_64KEY, &k));
  // The handle is in the 64-bit view and the read asks for that view again, so finding the text
  // means that App Paths was not redirected when written.
  EXPECT_EQ(L"shared", read_sz(k, L"Microsoft\\Windows\\CurrentVersion\\App Paths\\d.exe", nullptr,
                               RRF_SUBKEY_WOW6464KEY));
  EXPECT_EQ(L"shared class", read_sz(k, L"Classes\\.d", nullptr, RRF_SUBKEY_WOW6464KEY));
  EXPECT_EQ(L"32-bit class", read_sz(k, L"Classes\\WOW6432Node\\CLSID\\{1}", nullptr, RRF_SUBKEY_WOW6464KEY));
  // A 32-bit open relative to the same handle is redirected again.
  EXPECT_EQ(L"32", read_sz(k, L"Dorad", L"v", RRF_SUBKEY_WOW6432KEY));
  RegCloseKey(k);
}

// The 32-bit view from a 64-bit process on Windows 7 and 10: HKLM\SOFTWARE itself redirected, opens relative to
// a 32-bit handle, the WOW6432Node link of the classes, and both view flags at once refused.
struct windows_build {
  // Becomes the suffix of the test names, so it may hold only characters that GoogleTest accepts
  // there; "Windows 10" with a space would be refused.
  const char* name;
  DWORD major, minor, build;
};

const windows_build k_builds[] = {{"Windows7", 6, 1, 7601}, {"Windows10", 10, 0, 19045}};

// Turns the test parameter into the machine's profile, so each TEST_P body runs on a machine of
// the given version and need not look at the parameter itself.
class registry_views : public plx::testing::machine_test, public ::testing::WithParamInterface<windows_build> {
 protected:
  plx::platform::machine_profile profile() const override {
    return plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
  }
};

// Compares exactly, case included, unlike a registry lookup.
bool has(const std::vector<std::wstring>& names, const std::wstring& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_P(registry_views, software_opened_in_the_32bit_view_is_the_redirected_key) {
  // Without a flag this process creates in the 64-bit view; the next line creates in the 32-bit
  // one. Each key then serves as the mark of its view.
  RegCloseKey(create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Only64"));
  RegCloseKey(create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Only32", 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY));

  HKEY k32 = nullptr;
  // KEY_SET_VALUE is requested because the test later writes a value to this very key through the
  // handle.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ | KEY_SET_VALUE | KEY_WOW64_32KEY, &k32));
  const auto names = subkeys(k32);
  EXPECT_TRUE(has(names, L"Only32"));
  EXPECT_FALSE(has(names, L"Only64"));
  // The handle already stands on WOW6432Node, so that name must not appear as a child of itself.
  EXPECT_FALSE(has(names, L"WOW6432Node"));

  set_sz(k32, nullptr, L"Where", L"32-bit view");
  EXPECT_EQ(L"32-bit view", read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node", L"Where"));
  // "?" is the helper's answer for a failed read: the write through the 32-bit handle did not
  // reach the 64-bit key.
  EXPECT_EQ(L"?", read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE", L"Where"));

  // Opens relative to the handle, without a view flag, stay in the 32-bit view.
  EXPECT_EQ(ERROR_SUCCESS, open_status(k32, L"Only32"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(k32, L"Only64"));
  EXPECT_EQ(L"C:\\Program Files (x86)", read_sz(k32, L"Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir"));
  RegCloseKey(k32);

  HKEY k64 = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ | KEY_WOW64_64KEY, &k64));
  const auto native = subkeys(k64);
  EXPECT_TRUE(has(native, L"Only64"));
  EXPECT_TRUE(has(native, L"WOW6432Node"));
  EXPECT_FALSE(has(native, L"Only32"));
  RegCloseKey(k64);
}

TEST_P(registry_views, classes_of_the_32bit_view_link_to_their_wow6432node) {
  HKEY link = nullptr;
  // Without the link option the open would follow the link, and its target value could not be
  // read.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Classes", REG_OPTION_OPEN_LINK,
                                         KEY_READ, &link));
  wchar_t target[256] = {};
  DWORD type = 0, bytes = sizeof target;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(link, L"SymbolicLinkValue", nullptr, &type,
                                            reinterpret_cast<BYTE*>(target), &bytes));
  EXPECT_EQ(static_cast<DWORD>(REG_LINK), type);
  // The string is built from the returned byte count, since link targets carry no terminator.
  EXPECT_EQ(L"\\Registry\\Machine\\SOFTWARE\\Classes\\WOW6432Node", std::wstring(target, bytes / sizeof(wchar_t)));
  RegCloseKey(link);

  set_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\WOW6432Node\\CLSID\\{32}", nullptr, L"32-bit class");
  HKEY k32 = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ | KEY_WOW64_32KEY, &k32));
  // Two steps lead to the value: the handle stands on WOW6432Node, and its Classes link leads on
  // to Classes\\WOW6432Node, where CLSID\\{32} was written.
  EXPECT_EQ(L"32-bit class", read_sz(k32, L"Classes\\CLSID\\{32}", nullptr));
  RegCloseKey(k32);
  // The same key reached from the root by flag alone: the path does not name WOW6432Node, so the
  // 32-bit view has to supply it inside Classes.
  EXPECT_EQ(L"32-bit class", read_sz(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\{32}", nullptr,
                                     RRF_SUBKEY_WOW6432KEY));
}

TEST_P(registry_views, both_view_flags_at_once_are_refused) {
  constexpr REGSAM both = KEY_WOW64_32KEY | KEY_WOW64_64KEY;
  HKEY k = nullptr;
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ | both, &k));
  // A refused call leaves the handle null, so there is nothing to close.
  EXPECT_EQ(nullptr, k);
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Both", 0, nullptr, 0,
                                                     KEY_ALL_ACCESS | both, nullptr, &k, nullptr));
  EXPECT_EQ(nullptr, k);
  // Looks in each view separately, because a key created despite the refusal could have landed in
  // either.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Both", KEY_READ | KEY_WOW64_64KEY));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Both", KEY_READ | KEY_WOW64_32KEY));
  // Either flag alone is fine.
  EXPECT_EQ(ERROR_SUCCESS, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_READ | KEY_WOW64_32KEY));
  EXPECT_EQ(ERROR_SUCCESS, open_status(HKEY_LOCAL_MACHINE, L"SOFTWARE", KEY_READ | KEY_WOW64_64KEY));
}

// Runs each TEST_P of the fixture once per build and uses the build's name in place of an index,
// so a failure shows which version it belongs to.
INSTANTIATE_TEST_SUITE_P(Builds, registry_views, ::testing::ValuesIn(k_builds),
                         [](const ::testing::TestParamInfo<windows_build>& info) { return info.param.name; });

}  // namespace
