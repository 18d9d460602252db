// Accounts and sessions of the machine profile.
#include "platform/security/detail/accounts.h"

#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

std::wstring text(const Json::Value& v, const char* name, const std::wstring& fallback = {}) {
  return v.isMember(name) && v[name].isString() ? from_utf8(v[name].asString()) : fallback;
}

DWORD state_of(const std::wstring& s) {
  if (iequals(s, L"disconnected")) return k_session_disconnected;
  if (iequals(s, L"connected")) return 1;
  if (iequals(s, L"listen")) return 6;
  if (iequals(s, L"down")) return 8;
  return k_session_active;
}

}  // namespace

std::vector<account> machine_accounts() { return machine_accounts(current_machine().profile()); }

std::vector<account> machine_accounts(const machine_profile& p) {
  std::vector<account> out;
  account me;
  me.name = p.user_name;
  me.domain = upcase(p.computer_name);
  me.sid = profile_user_sid(p);
  me.is_admin = p.user_is_admin;
  if (p.user_is_admin) me.groups.push_back(L"Administrators");
  me.groups.push_back(L"Users");
  me.profile_dir = L"C:\\Users\\" + p.user_name;
  out.push_back(std::move(me));
  const Json::Value& list = p.document["accounts"];
  if (!list.isArray()) return out;
  for (const Json::Value& a : list) {
    if (!a.isObject()) continue;
    account next;
    next.name = text(a, "name");
    if (next.name.empty() || !parse_sid_string(text(a, "sid"), next.sid)) continue;
    next.domain = text(a, "domain", upcase(p.computer_name));
    next.is_admin = a.get("is_admin", false).asBool();
    if (a["groups"].isArray()) {
      for (const Json::Value& g : a["groups"]) {
        if (g.isString()) next.groups.push_back(from_utf8(g.asString()));
      }
    } else {
      if (next.is_admin) next.groups.push_back(L"Administrators");
      next.groups.push_back(L"Users");
    }
    next.profile_dir = text(a, "profile", L"C:\\Users\\" + next.name);
    out.push_back(std::move(next));
  }
  return out;
}

std::optional<account> find_account(const sid_image& sid) {
  for (account& a : machine_accounts()) {
    if (a.sid == sid) return std::move(a);
  }
  return std::nullopt;
}

std::optional<account> find_account(std::wstring_view name) {
  for (account& a : machine_accounts()) {
    if (account_named(a, name)) return std::move(a);
  }
  return std::nullopt;
}

bool account_named(const account& a, std::wstring_view name) {
  return iequals(a.name, name) || iequals(a.domain + L"\\" + a.name, name);
}

std::vector<logon_session> machine_sessions() { return machine_sessions(current_machine().profile()); }

std::vector<logon_session> machine_sessions(const machine_profile& p) {
  std::vector<logon_session> out;
  out.push_back(logon_session{0, L"Services", k_session_disconnected, {}, false, false});
  const Json::Value& list = p.document["sessions"];
  if (!list.isArray()) {
    out.push_back(logon_session{p.session_id, L"Console", k_session_active, p.user_name, false, false});
    return out;
  }
  for (const Json::Value& s : list) {
    if (!s.isObject() || !s["id"].isUInt() || s["id"].asUInt() == 0) continue;
    logon_session next;
    next.id = s["id"].asUInt();
    next.station = text(s, "station", next.id == 1 ? L"Console" : L"RDP-Tcp#" + std::to_wstring(next.id));
    next.state = state_of(text(s, "state", L"active"));
    next.user = text(s, "user");
    next.elevated = s.get("elevated", false).asBool();
    next.linked_gone = !s.get("linked_token", true).asBool();
    out.push_back(std::move(next));
  }
  return out;
}

std::optional<logon_session> find_session(DWORD id) {
  for (logon_session& s : machine_sessions()) {
    if (s.id == id) return std::move(s);
  }
  return std::nullopt;
}

std::optional<token_identity> session_user_identity(const logon_session& session) {
  if (session.user.empty()) return std::nullopt;
  const auto who = find_account(session.user);
  if (!who) return std::nullopt;
  token_identity id;
  id.kind = account_token_kind(who->is_admin, session.elevated);
  id.user = who->sid;
  id.session = session.id;
  id.linked_gone = session.linked_gone;
  return id;
}

}  // namespace plx::platform::detail
