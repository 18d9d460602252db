// The user profiles of a new machine: the profile list with the service accounts and every local account,
// each account's profile folder with its hive file, and the hives of the users who are logged on.
#include <set>
#include <system_error>

#include "platform/security/detail/accounts.h"
#include "platform/registry/detail/registry_hives.h"
#include "platform/registry/detail/registry_keys.h"
#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"

namespace fs = std::filesystem;

namespace plx::platform::detail {

namespace {

hive_value text_value(const std::wstring& name, const std::wstring& text, DWORD type) {
  return hive_value{name, type, to_utf16le(text + L'\0')};
}

hive_key named(const std::wstring& name, std::vector<hive_key> children = {}) {
  hive_key k;
  k.name = name;
  k.children = std::move(children);
  return k;
}

// What a new user's hive holds.
hive_key default_user_hive(const std::wstring& sid) {
  hive_key environment = named(L"Environment");
  environment.values.push_back(text_value(L"TEMP", L"%USERPROFILE%\\AppData\\Local\\Temp", REG_EXPAND_SZ));
  environment.values.push_back(text_value(L"TMP", L"%USERPROFILE%\\AppData\\Local\\Temp", REG_EXPAND_SZ));
  hive_key run = named(L"Microsoft", {named(L"Windows", {named(L"CurrentVersion", {named(L"Run")})})});
  return named(sid, {named(L"Software", {named(L"Classes"), std::move(run)}), std::move(environment)});
}

// The host path of a drive path ("C:\Users\anna") of the machine being made (it is not attached yet).
fs::path host_of(const machine& m, const std::wstring& windows_path) {
  if (windows_path.size() < 3 || windows_path[1] != L':') return {};
  fs::path out = m.drive_root(windows_path[0]);
  std::wstring rest = windows_path.substr(3);
  std::size_t at = 0;
  while (at < rest.size()) {
    const std::size_t cut = rest.find(L'\\', at);
    const std::wstring part = rest.substr(at, cut == std::wstring::npos ? std::wstring::npos : cut - at);
    if (!part.empty()) out /= to_utf8(part);
    if (cut == std::wstring::npos) break;
    at = cut + 1;
  }
  return out;
}

std::int64_t child_key(registry_store& s, std::int64_t parent, const std::wstring& name, std::uint64_t now) {
  {
    query q(s, "SELECT id FROM keys WHERE parent = ?1 AND uname = ?2");
    if (q.bind(1, parent).bind(2, lookup_name(name)).step()) return q.i64(0);
  }
  return insert_subtree(s, parent, named(name), now);
}

void profile_entry(registry_store& s, std::int64_t list, const std::wstring& sid, const std::wstring& folder,
                   std::uint64_t now) {
  hive_key entry = named(sid);
  entry.values.push_back(text_value(L"ProfileImagePath", folder, REG_EXPAND_SZ));
  insert_subtree(s, list, entry, now);
}

}  // namespace

void provision_user_profiles(registry_store& s, std::int64_t machine_key, std::int64_t users_key, const machine& m) {
  const std::uint64_t now = m.now_filetime();
  std::int64_t list = machine_key;
  for (const wchar_t* name : {L"SOFTWARE", L"Microsoft", L"Windows NT", L"CurrentVersion", L"ProfileList"}) {
    list = child_key(s, list, name, now);
  }
  profile_entry(s, list, L"S-1-5-18", L"%systemroot%\\system32\\config\\systemprofile", now);
  profile_entry(s, list, L"S-1-5-19", L"%systemroot%\\ServiceProfiles\\LocalService", now);
  profile_entry(s, list, L"S-1-5-20", L"%systemroot%\\ServiceProfiles\\NetworkService", now);
  // A profile whose user is one of the service accounts has its profile entry already.
  const std::set<std::wstring> service_accounts{L"S-1-5-18", L"S-1-5-19", L"S-1-5-20"};
  const std::vector<logon_session> sessions = machine_sessions(m.profile());
  bool first = true;
  std::set<std::wstring> seen;
  for (const account& a : machine_accounts(m.profile())) {
    const std::wstring sid = sid_string(as_sid(a.sid));
    if (!seen.insert(upcase(sid)).second) continue;
    if (!service_accounts.count(upcase(sid))) profile_entry(s, list, sid, a.profile_dir, now);
    const std::wstring hive_file = a.profile_dir + L"\\NTUSER.DAT";
    const fs::path host = host_of(m, hive_file);
    std::error_code ec;
    fs::create_directories(host.parent_path(), ec);
    write_hive_file(host, default_user_hive(sid));
    bool logged_on = first;
    for (const logon_session& session : sessions) logged_on = logged_on || account_named(a, session.user);
    first = false;
    if (logged_on) {
      const std::int64_t hive = insert_subtree(s, users_key, default_user_hive(sid), now);
      give_user_hive_descriptor(s, hive, sid);
      record_hive(s, hive, hive_file);
    }
  }
}

}  // namespace plx::platform::detail
