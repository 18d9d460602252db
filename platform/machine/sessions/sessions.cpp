// Terminal sessions, session user tokens and user environments.
#include "platform/machine/sessions/sessions.h"

#include <cwchar>

#include "platform/security/detail/accounts.h"
#include "platform/processes/detail/process_creation.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/processes/detail/process_environment.h"
#include "platform/security/detail/security_token.h"
#include "platform/machine/environment/environment.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/memory/memory.h"

using namespace plx::platform::detail;

namespace {

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A wide block of NUL-terminated strings with a closing empty one, in LocalAlloc memory.
LPVOID environment_block(const environment_list& env) {
  std::wstring block;
  for (const auto& [name, value] : env) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  block += L'\0';
  auto* out = static_cast<wchar_t*>(LocalAlloc(0, block.size() * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::wmemcpy(out, block.data(), block.size());
  return out;
}

}  // namespace

BOOL WINAPI WTSEnumerateSessionsW(HANDLE server, DWORD reserved, DWORD version, PWTS_SESSION_INFOW* sessions,
                                  DWORD* count) {
  if (server != WTS_CURRENT_SERVER_HANDLE) return fail(ERROR_BAD_NETPATH);
  if (reserved != 0 || version != 1 || !sessions || !count) return fail(ERROR_INVALID_PARAMETER);
  const std::vector<logon_session> list = machine_sessions();
  std::size_t names = 0;
  for (const auto& s : list) names += s.station.size() + 1;
  const std::size_t header = list.size() * sizeof(WTS_SESSION_INFOW);
  auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, header + names * sizeof(wchar_t)));
  if (!block) return FALSE;
  auto* info = reinterpret_cast<WTS_SESSION_INFOW*>(block);
  auto* text = reinterpret_cast<wchar_t*>(block + header);
  for (std::size_t i = 0; i < list.size(); ++i) {
    info[i].SessionId = list[i].id;
    info[i].State = static_cast<WTS_CONNECTSTATE_CLASS>(list[i].state);
    info[i].pWinStationName = text;
    std::wmemcpy(text, list[i].station.c_str(), list[i].station.size() + 1);
    text += list[i].station.size() + 1;
  }
  *sessions = info;
  *count = static_cast<DWORD>(list.size());
  return TRUE;
}

void WINAPI WTSFreeMemory(PVOID memory) {
  if (memory) LocalFree(memory);
}

BOOL WINAPI WTSQuerySessionInformationW(HANDLE server, DWORD session_id, WTS_INFO_CLASS info_class, LPWSTR* buffer,
                                        DWORD* bytes) {
  if (server != WTS_CURRENT_SERVER_HANDLE) return fail(ERROR_BAD_NETPATH);
  if (!buffer || !bytes) return fail(ERROR_INVALID_PARAMETER);
  if (info_class != WTSConnectState && info_class != WTSSessionId) return fail(ERROR_NOT_SUPPORTED);
  const auto session = find_session(session_id);
  if (!session) return fail(ERROR_FILE_NOT_FOUND);
  static_assert(sizeof(WTS_CONNECTSTATE_CLASS) == sizeof(ULONG));
  auto* value = static_cast<ULONG*>(LocalAlloc(LMEM_ZEROINIT, sizeof(ULONG)));
  if (!value) return FALSE;
  *value = info_class == WTSConnectState ? static_cast<ULONG>(session->state) : session->id;
  *buffer = reinterpret_cast<LPWSTR>(value);
  *bytes = sizeof(ULONG);
  return TRUE;
}

BOOL WINAPI WTSQueryUserToken(ULONG session_id, PHANDLE token) {
  if (!token) return fail(ERROR_INVALID_PARAMETER);
  if (!token_has_privilege(*effective_token(), privilege_value(SE_TCB_NAME), true)) {
    return fail(ERROR_PRIVILEGE_NOT_HELD);
  }
  const auto session = find_session(session_id);
  if (!session) return fail(ERROR_FILE_NOT_FOUND);
  const auto who = session_user_identity(*session);
  if (!who) return fail(ERROR_NO_TOKEN);
  HANDLE h = open_token_handle(make_token(*who, TokenPrimary, SecurityAnonymous), TOKEN_ALL_ACCESS);
  if (!h) return FALSE;
  *token = h;
  return TRUE;
}

DWORD WINAPI WTSGetActiveConsoleSessionId() {
  for (const auto& s : machine_sessions()) {
    if (s.id != 0 && s.state == k_session_active && !s.user.empty()) return s.id;
  }
  return 0xFFFFFFFF;
}

BOOL WINAPI ProcessIdToSessionId(DWORD process_id, DWORD* session_id) {
  if (!session_id) return fail(ERROR_INVALID_PARAMETER);
  auto mapping = kernel();
  kernel_lock lock(*mapping);
  const shared_process* e = find_process(lock.region(), static_cast<std::int32_t>(process_id));
  if (!e || e->state != process_state::running) return fail(ERROR_INVALID_PARAMETER);
  *session_id = process_identity_token(*e).session;
  return TRUE;
}

BOOL WINAPI CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) {
  if (!environment) return fail(ERROR_INVALID_PARAMETER);
  const plx::platform::machine& m = plx::platform::current_machine();
  environment_list env = inherit ? current_environment() : profile_environment(m);
  if (token) {
    DWORD error = ERROR_SUCCESS;
    auto state = token_from_handle(token, TOKEN_QUERY, error);
    if (!state) return fail(error);
    if (const auto who = find_account(state->user)) {
      const std::wstring& home = who->profile_dir;
      set_variable(env, L"USERNAME", who->name);
      set_variable(env, L"USERDOMAIN", who->domain);
      set_variable(env, L"USERPROFILE", home);
      set_variable(env, L"HOMEPATH", home.size() > 2 ? home.substr(2) : home);
      set_variable(env, L"APPDATA", home + L"\\AppData\\Roaming");
      set_variable(env, L"LOCALAPPDATA", home + L"\\AppData\\Local");
      set_variable(env, L"TEMP", home + L"\\AppData\\Local\\Temp");
      set_variable(env, L"TMP", home + L"\\AppData\\Local\\Temp");
    }
  }
  LPVOID block = environment_block(env);
  if (!block) return FALSE;
  *environment = block;
  return TRUE;
}

BOOL WINAPI DestroyEnvironmentBlock(LPVOID environment) {
  if (!environment) return fail(ERROR_INVALID_PARAMETER);
  LocalFree(environment);
  return TRUE;
}

BOOL WINAPI CreateProcessAsUserW(HANDLE token, LPCWSTR application_name, LPWSTR command_line,
                                 LPSECURITY_ATTRIBUTES process_attributes, LPSECURITY_ATTRIBUTES thread_attributes,
                                 BOOL inherit_handles, DWORD creation_flags, LPVOID environment,
                                 LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
                                 LPPROCESS_INFORMATION process_information) {
  DWORD error = ERROR_SUCCESS;
  auto state = token_from_handle(token, TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY, error);
  if (!state) return fail(error);
  if (state->type != TokenPrimary) return fail(ERROR_BAD_TOKEN_TYPE);
  if (!token_has_privilege(*process_token(), privilege_value(SE_INCREASE_QUOTA_NAME), false)) {
    return fail(ERROR_PRIVILEGE_NOT_HELD);
  }
  creation_extras extras;
  extras.token = state->identity();
  return create_process_from(application_name, command_line, process_attributes, thread_attributes, inherit_handles,
                             creation_flags, environment, current_directory, startup_info, process_information, extras);
}
