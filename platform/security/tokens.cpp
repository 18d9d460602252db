// The process token and its queries: user, groups, integrity level, elevation, linked token and membership.
#include <cstddef>
#include <cstring>
#include <utility>

#include <algorithm>

#include "platform/objects/detail/kernel_region.h"
#include "platform/memory/detail/process_memory.h"
#include "platform/processes/detail/process_object.h"
#include "platform/security/detail/security_token.h"
#include "platform/base/wide.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/processes/processes.h"

namespace plx::platform::detail {

namespace {

struct token_holder {
  std::mutex lock;
  std::shared_ptr<token_state> token;
};

token_holder& holder() {
  static auto* h = new token_holder;
  return *h;
}

// A new machine has a new user: the token is rebuilt from its profile on next use.
const bool k_registered = [] {
  register_detach_hook([] {
    std::lock_guard<std::mutex> g(holder().lock);
    holder().token.reset();
  });
  return true;
}();

}  // namespace

token_kind profile_token_kind() {
  const auto& p = current_machine().profile();
  return account_token_kind(p.user_is_admin, p.elevated);
}

token_kind account_token_kind(bool is_admin, bool elevated) {
  if (!is_admin) return token_kind::standard;
  if (!current_machine().profile().uac_enabled) return token_kind::elevated_no_uac;
  return elevated ? token_kind::elevated : token_kind::filtered;
}

token_identity token_state::identity() {
  token_identity who;
  who.kind = kind;
  who.user = user;
  who.linked_gone = linked_gone;
  std::lock_guard<std::mutex> g(lock);
  who.session = session;
  who.ui_access = ui_access;
  return who;
}

std::shared_ptr<token_state> make_token(const token_identity& who, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) {
  auto t = std::make_shared<token_state>();
  t->kind = who.kind;
  t->type = type;
  t->level = level;
  t->user = who.user;
  t->linked_gone = who.linked_gone;
  t->session = who.session;
  t->ui_access = who.ui_access;
  t->privileges = default_privileges(who.kind);
  return t;
}

std::shared_ptr<token_state> make_token(token_kind kind, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) {
  token_identity who;
  who.kind = kind;
  who.user = profile_user_sid();
  who.session = current_machine().profile().session_id;
  return make_token(who, type, level);
}

std::shared_ptr<token_state> copy_token(token_state& from, TOKEN_TYPE type, SECURITY_IMPERSONATION_LEVEL level) {
  auto copy = make_token(from.identity(), type, type == TokenImpersonation ? level : SecurityAnonymous);
  std::lock_guard<std::mutex> g(from.lock);
  copy->privileges = from.privileges;
  return copy;
}

token_identity default_identity() {
  const auto& p = current_machine().profile();
  const std::string run_as = p.document.get("run_as", "user").asString();
  token_identity who;
  if (run_as == "system" || run_as == "local_service" || run_as == "network_service") {
    who.kind = run_as == "system" ? token_kind::system : token_kind::service;
    who.user = make_sid(5, {run_as == "system" ? 18u : run_as == "local_service" ? 19u : 20u});
    who.session = 0;
    return who;
  }
  who.kind = profile_token_kind();
  who.user = profile_user_sid();
  who.session = p.session_id;
  return who;
}

token_identity process_identity_token(const shared_process& entry) {
  if (entry.token_kind == 0 || entry.token_kind > static_cast<std::uint32_t>(token_kind::service) + 1) {
    return default_identity();
  }
  token_identity who;
  who.kind = static_cast<token_kind>(entry.token_kind - 1);
  char text[sizeof(entry.token_user) + 1] = {};
  std::memcpy(text, entry.token_user, sizeof(entry.token_user));
  if (!parse_sid_string(from_utf8(text), who.user)) return default_identity();
  who.session = entry.session_id;
  who.ui_access = (entry.token_flags & 1) != 0;
  who.linked_gone = (entry.token_flags & 2) != 0;
  return who;
}

void record_token(shared_process& entry, const token_identity& who) {
  entry.token_kind = static_cast<std::uint32_t>(who.kind) + 1;
  entry.token_flags = (who.ui_access ? 1u : 0u) | (who.linked_gone ? 2u : 0u);
  entry.session_id = who.session;
  const std::string text = to_utf8(sid_string(as_sid(who.user)));
  std::memset(entry.token_user, 0, sizeof(entry.token_user));
  std::memcpy(entry.token_user, text.data(), std::min(text.size(), sizeof(entry.token_user) - 1));
}

std::shared_ptr<token_state> process_token() {
  (void)k_registered;
  token_holder& h = holder();
  std::lock_guard<std::mutex> g(h.lock);
  if (!h.token) {
    token_identity who = default_identity();
    {
      auto mapping = kernel();
      kernel_lock lock(*mapping);
      if (const shared_process* self = self_process(lock.region())) who = process_identity_token(*self);
    }
    h.token = make_token(who, TokenPrimary, SecurityAnonymous);
  }
  return h.token;
}

bool token_has_privilege(token_state& token, DWORD value, bool enabled) {
  std::lock_guard<std::mutex> g(token.lock);
  for (const auto& p : token.privileges) {
    if (p.Luid.LowPart == value && p.Luid.HighPart == 0) return !enabled || (p.Attributes & SE_PRIVILEGE_ENABLED);
  }
  return false;
}

const HANDLE k_current_process_token = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));

// The token behind a handle together with the access the handle grants.
std::shared_ptr<token_state> token_from_handle(HANDLE handle, DWORD needed, DWORD& error) {
  if (handle == k_current_process_token) {
    if (needed & ~(TOKEN_QUERY | TOKEN_QUERY_SOURCE)) {
      error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    return process_token();
  }
  auto obj = lookup_handle_as<token_object>(handle);
  if (!obj) {
    error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if ((obj->access & needed) != needed) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return obj->state;
}

HANDLE open_token_handle(std::shared_ptr<token_state> state, DWORD access) {
  auto obj = std::make_shared<token_object>(std::move(state));
  obj->access = access;
  return insert_handle(std::move(obj));
}

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

namespace {

constexpr DWORD k_maximum_allowed = 0x02000000;
constexpr DWORD k_generic_read = 0x80000000;
constexpr DWORD k_generic_write = 0x40000000;
constexpr DWORD k_generic_execute = 0x20000000;
constexpr DWORD k_generic_all = 0x10000000;
bool is_full(token_kind k) { return k == token_kind::elevated || k == token_kind::elevated_no_uac; }
bool is_machine_account(token_kind k) { return k == token_kind::system || k == token_kind::service; }

DWORD granted_access(DWORD desired) {
  DWORD access = desired & ~(k_maximum_allowed | k_generic_read | k_generic_write | k_generic_execute | k_generic_all);
  if (desired & (k_maximum_allowed | k_generic_all)) access |= TOKEN_ALL_ACCESS;
  if (desired & k_generic_read) access |= TOKEN_READ;
  if (desired & k_generic_write) access |= TOKEN_WRITE;
  if (desired & k_generic_execute) access |= 0x00020000 | TOKEN_IMPERSONATE | TOKEN_ASSIGN_PRIMARY;
  return access;
}

HANDLE open_token(std::shared_ptr<token_state> state, DWORD access) { return open_token_handle(std::move(state), access); }

sid_image integrity_sid(token_kind kind) {
  if (is_machine_account(kind)) return make_sid(16, {SECURITY_MANDATORY_SYSTEM_RID});
  return make_sid(16, {is_full(kind) ? SECURITY_MANDATORY_HIGH_RID : SECURITY_MANDATORY_MEDIUM_RID});
}

sid_image logon_sid(DWORD session) { return make_sid(5, {5, 0, 0x10000u + session}); }

constexpr DWORD k_group_on = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

std::vector<std::pair<sid_image, DWORD>> token_groups(token_kind kind, DWORD session) {
  std::vector<std::pair<sid_image, DWORD>> groups = {
      {make_sid(1, {0}), k_group_on},  // Everyone
  };
  if (kind == token_kind::system) {
    groups.emplace_back(make_sid(5, {32, DOMAIN_ALIAS_RID_ADMINS}), k_group_on | SE_GROUP_OWNER);
    groups.emplace_back(make_sid(5, {11}), k_group_on);
    groups.emplace_back(integrity_sid(kind), SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED);
    return groups;
  }
  if (kind == token_kind::service) {
    groups.emplace_back(make_sid(5, {6}), k_group_on);   // SERVICE
    groups.emplace_back(make_sid(2, {1}), k_group_on);   // CONSOLE LOGON
    groups.emplace_back(make_sid(5, {11}), k_group_on);
    groups.emplace_back(make_sid(2, {0}), k_group_on);
    groups.emplace_back(integrity_sid(kind), SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED);
    return groups;
  }
  if (kind != token_kind::standard) {
    groups.emplace_back(make_sid(5, {32, DOMAIN_ALIAS_RID_ADMINS}),
                        is_full(kind) ? k_group_on | SE_GROUP_OWNER : SE_GROUP_USE_FOR_DENY_ONLY);
  }
  groups.emplace_back(make_sid(5, {32, DOMAIN_ALIAS_RID_USERS}), k_group_on);
  groups.emplace_back(make_sid(5, {4}), k_group_on);        // INTERACTIVE
  groups.emplace_back(make_sid(2, {1}), k_group_on);        // CONSOLE LOGON
  groups.emplace_back(make_sid(5, {11}), k_group_on);       // Authenticated Users
  groups.emplace_back(make_sid(5, {15}), k_group_on);       // This Organization
  groups.emplace_back(logon_sid(session), k_group_on | SE_GROUP_LOGON_ID);
  groups.emplace_back(make_sid(2, {0}), k_group_on);        // LOCAL
  groups.emplace_back(make_sid(5, {64, 10}), k_group_on);   // NTLM Authentication
  groups.emplace_back(integrity_sid(kind), SE_GROUP_INTEGRITY | SE_GROUP_INTEGRITY_ENABLED);
  return groups;
}

// Writes SID_AND_ATTRIBUTES entries at `array_offset` with the SIDs packed after `header` bytes. The caller
// has checked that `out` holds `header` plus every SID.
void write_sid_entries(BYTE* out, std::size_t array_offset, std::size_t header,
                       const std::vector<std::pair<sid_image, DWORD>>& entries) {
  auto* array = reinterpret_cast<SID_AND_ATTRIBUTES*>(out + array_offset);
  std::size_t at = header;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(out + at, entries[i].first.data(), entries[i].first.size());
    array[i].Sid = out + at;
    array[i].Attributes = entries[i].second;
    at += entries[i].first.size();
  }
}

std::size_t sids_size(const std::vector<std::pair<sid_image, DWORD>>& entries) {
  std::size_t n = 0;
  for (const auto& e : entries) n += e.first.size();
  return n;
}

// Fills `info` with one information class. Returns the Windows error and the size the class needs.
DWORD query(const std::shared_ptr<token_state>& token, TOKEN_INFORMATION_CLASS info_class, BYTE* info,
            DWORD length, DWORD& needed) {
  auto fixed = [&](const void* value, DWORD size) {
    needed = size;
    if (!info || length < size) return ERROR_INSUFFICIENT_BUFFER;
    std::memcpy(info, value, size);
    return ERROR_SUCCESS;
  };
  auto sid_list = [&](std::vector<std::pair<sid_image, DWORD>> entries, bool counted) -> DWORD {
    const std::size_t array_offset = counted ? offsetof(TOKEN_GROUPS, Groups) : 0;
    const std::size_t header = array_offset + entries.size() * sizeof(SID_AND_ATTRIBUTES);
    needed = static_cast<DWORD>(header + sids_size(entries));
    if (!info || length < needed) return ERROR_INSUFFICIENT_BUFFER;
    if (counted) reinterpret_cast<TOKEN_GROUPS*>(info)->GroupCount = static_cast<DWORD>(entries.size());
    write_sid_entries(info, array_offset, header, entries);
    return ERROR_SUCCESS;
  };
  switch (info_class) {
    case TokenUser: return sid_list({{token->user, 0}}, false);
    case TokenGroups: return sid_list(token_groups(token->kind, token->identity().session), true);
    case TokenLogonSid: return sid_list({{logon_sid(token->identity().session), k_group_on | SE_GROUP_LOGON_ID}}, true);
    case TokenIntegrityLevel: return sid_list({{integrity_sid(token->kind), SE_GROUP_INTEGRITY}}, false);
    case TokenOwner: {
      // An elevated administrator's objects are owned by Administrators, everyone else's by the user.
      const sid_image owner = is_full(token->kind) || token->kind == token_kind::system
                                  ? make_sid(5, {32, DOMAIN_ALIAS_RID_ADMINS})
                                  : token->user;
      needed = static_cast<DWORD>(sizeof(TOKEN_OWNER) + owner.size());
      if (!info || length < needed) return ERROR_INSUFFICIENT_BUFFER;
      std::memcpy(info + sizeof(TOKEN_OWNER), owner.data(), owner.size());
      reinterpret_cast<TOKEN_OWNER*>(info)->Owner = info + sizeof(TOKEN_OWNER);
      return ERROR_SUCCESS;
    }
    case TokenPrivileges: {
      std::vector<LUID_AND_ATTRIBUTES> privileges;
      {
        std::lock_guard<std::mutex> g(token->lock);
        privileges = token->privileges;
      }
      needed = static_cast<DWORD>(offsetof(TOKEN_PRIVILEGES, Privileges) +
                                  privileges.size() * sizeof(LUID_AND_ATTRIBUTES));
      if (!info || length < needed) return ERROR_INSUFFICIENT_BUFFER;
      auto* out = reinterpret_cast<TOKEN_PRIVILEGES*>(info);
      out->PrivilegeCount = static_cast<DWORD>(privileges.size());
      if (!privileges.empty()) {
        std::memcpy(out->Privileges, privileges.data(), privileges.size() * sizeof(LUID_AND_ATTRIBUTES));
      }
      return ERROR_SUCCESS;
    }
    case TokenType: {
      const TOKEN_TYPE t = token->type;
      return fixed(&t, sizeof t);
    }
    case TokenImpersonationLevel: {
      if (token->type != TokenImpersonation) {
        needed = 0;
        return ERROR_INVALID_PARAMETER;
      }
      const SECURITY_IMPERSONATION_LEVEL level = token->level;
      return fixed(&level, sizeof level);
    }
    case TokenSessionId: {
      const DWORD session = token->identity().session;
      return fixed(&session, sizeof session);
    }
    case TokenUIAccess: {
      const DWORD ui = token->identity().ui_access ? 1u : 0u;
      return fixed(&ui, sizeof ui);
    }
    case TokenElevation: {
      const TOKEN_ELEVATION e{is_full(token->kind) || is_machine_account(token->kind) ? 1u : 0u};
      return fixed(&e, sizeof e);
    }
    case TokenElevationType: {
      TOKEN_ELEVATION_TYPE t = TokenElevationTypeDefault;
      if (token->kind == token_kind::elevated) t = TokenElevationTypeFull;
      if (token->kind == token_kind::filtered) t = TokenElevationTypeLimited;
      return fixed(&t, sizeof t);
    }
    case TokenLinkedToken: {
      needed = sizeof(TOKEN_LINKED_TOKEN);
      if ((token->kind != token_kind::elevated && token->kind != token_kind::filtered) || token->linked_gone) {
        return ERROR_NO_SUCH_LOGON_SESSION;
      }
      if (!info || length < needed) return ERROR_INSUFFICIENT_BUFFER;
      token_identity linked = token->identity();
      linked.kind = token->kind == token_kind::elevated ? token_kind::filtered : token_kind::elevated;
      linked.ui_access = false;
      HANDLE h = open_token(make_token(linked, TokenImpersonation, SecurityIdentification),
                            TOKEN_QUERY | TOKEN_QUERY_SOURCE | TOKEN_DUPLICATE | TOKEN_IMPERSONATE);
      if (!h) return GetLastError();
      reinterpret_cast<TOKEN_LINKED_TOKEN*>(info)->LinkedToken = h;
      return ERROR_SUCCESS;
    }
    default: needed = 0; return ERROR_INVALID_PARAMETER;
  }
}

bool membership(const std::shared_ptr<token_state>& token, const void* sid) {
  if (sid_equals(token->user, sid)) return true;
  for (const auto& [group, attributes] : token_groups(token->kind, token->identity().session)) {
    if ((attributes & SE_GROUP_ENABLED) && !(attributes & SE_GROUP_USE_FOR_DENY_ONLY) && sid_equals(group, sid)) {
      return true;
    }
  }
  return false;
}

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

HANDLE WINAPI GetCurrentProcessToken() { return k_current_process_token; }

BOOL WINAPI OpenProcessToken(HANDLE process, DWORD desired_access, PHANDLE token) {
  if (!token) return fail(ERROR_NOACCESS);
  std::shared_ptr<token_state> state;
  if (process == k_current_process || GetProcessId(process) == GetCurrentProcessId()) {
    state = process_token();
  } else {
    process_identity id;
    if (!process_identity_of(process, PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION, id)) {
      return FALSE;
    }
    token_identity who;
    {
      kernel_lock lock(*id.mapping);
      const shared_process* e = find_entry(lock.region(), id.pid, id.start_ticks);
      if (!e) return fail(ERROR_INVALID_PARAMETER);
      who = process_identity_token(*e);
    }
    // Another process's token is a copy of its identity: privilege changes through it stay here.
    const auto me = effective_token();
    const bool strong = is_full(me->kind) || me->kind == token_kind::system;
    const bool same_user = me->user == who.user && !is_full(who.kind) && !is_machine_account(who.kind);
    if (!strong && !same_user) return fail(ERROR_ACCESS_DENIED);
    state = make_token(who, TokenPrimary, SecurityAnonymous);
  }
  HANDLE h = open_token(std::move(state), granted_access(desired_access));
  if (!h) return FALSE;
  *token = h;
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD length,
                                PDWORD return_length) {
  DWORD error = ERROR_SUCCESS;
  auto state = token_from_handle(token, info_class == TokenSource ? TOKEN_QUERY_SOURCE : TOKEN_QUERY, error);
  if (!state) return fail(error);
  if (!return_length) return fail(ERROR_NOACCESS);
  DWORD needed = 0;
  error = query(state, info_class, static_cast<BYTE*>(info), length, needed);
  *return_length = needed;
  return error == ERROR_SUCCESS ? TRUE : fail(error);
}

BOOL WINAPI DuplicateTokenEx(HANDLE existing, DWORD desired_access, LPSECURITY_ATTRIBUTES attributes,
                             SECURITY_IMPERSONATION_LEVEL level, TOKEN_TYPE type, PHANDLE duplicate) {
  if (!duplicate) return fail(ERROR_NOACCESS);
  if (type != TokenPrimary && type != TokenImpersonation) return fail(ERROR_INVALID_PARAMETER);
  if (level < SecurityAnonymous || level > SecurityDelegation) return fail(ERROR_INVALID_PARAMETER);
  DWORD error = ERROR_SUCCESS;
  auto state = token_from_handle(existing, TOKEN_DUPLICATE, error);
  if (!state) return fail(error);
  auto copy = copy_token(*state, type, level);
  auto obj = std::make_shared<token_object>(std::move(copy));
  obj->access = granted_access(desired_access ? desired_access : TOKEN_ALL_ACCESS);
  HANDLE h = insert_handle(std::move(obj), attributes && attributes->bInheritHandle);
  if (!h) return FALSE;
  *duplicate = h;
  return TRUE;
}

BOOL WINAPI DuplicateToken(HANDLE existing, SECURITY_IMPERSONATION_LEVEL level, PHANDLE duplicate) {
  return DuplicateTokenEx(existing, TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, level, TokenImpersonation, duplicate);
}

BOOL WINAPI CheckTokenMembership(HANDLE token, PSID sid, PBOOL is_member) {
  if (!is_member) return fail(ERROR_NOACCESS);
  if (!sid_is_valid(sid)) return fail(ERROR_INVALID_SID);
  std::shared_ptr<token_state> state;
  if (!token) {
    // Without impersonation Windows checks an impersonation copy of the primary token.
    state = effective_token();
  } else {
    DWORD error = ERROR_SUCCESS;
    state = token_from_handle(token, TOKEN_QUERY, error);
    if (!state) return fail(error);
    if (state->type != TokenImpersonation) return fail(ERROR_NO_IMPERSONATION_TOKEN);
  }
  *is_member = membership(state, sid) ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI IsUserAnAdmin() {
  const sid_image admins = make_sid(5, {32, DOMAIN_ALIAS_RID_ADMINS});
  return membership(effective_token(), admins.data()) ? TRUE : FALSE;
}

BOOL WINAPI SetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS info_class, LPVOID info, DWORD length) {
  if (info_class != TokenSessionId && info_class != TokenUIAccess) return fail(ERROR_INVALID_PARAMETER);
  DWORD error = ERROR_SUCCESS;
  auto state = token_from_handle(token, info_class == TokenSessionId ? TOKEN_ADJUST_SESSIONID : TOKEN_ADJUST_DEFAULT,
                                 error);
  if (!state) return fail(error);
  if (!info || length < sizeof(DWORD)) return fail(ERROR_INSUFFICIENT_BUFFER);
  // Moving a token between sessions or granting UI access is the trusted computing base's business.
  if (!token_has_privilege(*effective_token(), privilege_value(SE_TCB_NAME), true)) return fail(ERROR_PRIVILEGE_NOT_HELD);
  DWORD value = 0;
  std::memcpy(&value, info, sizeof value);
  std::lock_guard<std::mutex> g(state->lock);
  if (info_class == TokenSessionId) state->session = value;
  else state->ui_access = value != 0;
  return TRUE;
}
