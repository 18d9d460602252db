// The machine's accounts and logon sessions, read from its profile: the profile's user, the further local
// users of "accounts", the service accounts, and the terminal sessions of "sessions" with the user logged
// on in each (see docs/formats/machine-profile.md).
//
// Thread safety: pure functions of the current machine's profile; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/security/detail/security_token.h"
#include "platform/machine/machine.h"

namespace plx::platform::detail {

struct account {
  std::wstring name;
  std::wstring domain;  // the computer name for local users
  sid_image sid;
  bool is_admin = false;
  std::vector<std::wstring> groups;  // local groups it belongs to directly
  std::wstring profile_dir;          // Windows path, C:\Users\<name> unless the profile says otherwise
};

// Users that can log on: the profile's user first (of the current machine, or of a given profile).
std::vector<account> machine_accounts();
std::vector<account> machine_accounts(const machine_profile& p);
std::optional<account> find_account(const sid_image& sid);
std::optional<account> find_account(std::wstring_view name);
// Whether `name` ("user" or "DOMAIN\user") names the account.
bool account_named(const account& a, std::wstring_view name);

constexpr DWORD k_session_active = 0;
constexpr DWORD k_session_disconnected = 4;

struct logon_session {
  DWORD id = 0;
  std::wstring station;  // "Services", "Console", "RDP-Tcp#<n>"
  DWORD state = k_session_active;
  std::wstring user;  // empty: nobody logged on
  bool elevated = false;    // the session's programs run with the full token
  bool linked_gone = false;  // the logon session of the linked token has ended
};

// Session 0 first, then the profile's sessions in their order.
std::vector<logon_session> machine_sessions();
std::vector<logon_session> machine_sessions(const machine_profile& p);
std::optional<logon_session> find_session(DWORD id);
// The token of the user logged on in `session`; nullopt when nobody is.
std::optional<token_identity> session_user_identity(const logon_session& session);

}  // namespace plx::platform::detail
