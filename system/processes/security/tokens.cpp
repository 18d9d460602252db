// Tokens of users and sessions, and processes started under them.
#include "system/processes/security/tokens.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "platform/machine/sessions/sessions.h"
#include "system/processes/security/privileges.h"
#include "system/processes/security/sid.h"

namespace plx::systools {

namespace {

constexpr DWORD k_session_active = 0;
constexpr DWORD k_session_disconnected = 4;

[[noreturn]] void fail(const char* text) { throw exceptions::error(static_cast<int>(GetLastError()), text); }

struct session_list {
  PWTS_SESSION_INFOW sessions = nullptr;
  DWORD count = 0;
  ~session_list() { WTSFreeMemory(sessions); }
};

// The token information of one class in a heap buffer.
std::unique_ptr<BYTE[]> token_information(HANDLE token, TOKEN_INFORMATION_CLASS info_class, const char* size_text,
                                          const char* read_text) {
  DWORD size = 0;
  if (!GetTokenInformation(token, info_class, nullptr, 0, &size) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    fail(size_text);
  }
  auto buffer = std::make_unique<BYTE[]>(size ? size : 1);
  if (!GetTokenInformation(token, info_class, buffer.get(), size, &size)) fail(read_text);
  return buffer;
}

process_handle current_token() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY | TOKEN_DUPLICATE, TRUE, &token)) return process_handle(token);
  if (GetLastError() != ERROR_NO_TOKEN) fail("Unable to open current thread token!");
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)) {
    fail("Unable to open default process token!");
  }
  return process_handle(token);
}

std::wstring object_name(HANDLE object, const char* text) {
  wchar_t name[260] = {};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(object, UOI_NAME, name, sizeof(name), &needed)) fail(text);
  return name;
}

}  // namespace

ProcessInfo CreateProcessWithToken(const CreateProcessOptions& options, HANDLE existing_token) {
  const DWORD access = options.session_id ? 0x201EB : (TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY);
  HANDLE duplicated = nullptr;
  if (!DuplicateTokenEx(existing_token, access, nullptr, SecurityImpersonation, TokenPrimary, &duplicated)) {
    fail("Unable to duplicate the access token!");
  }
  process_handle token(duplicated);
  LPVOID environment = nullptr;
  if (!CreateEnvironmentBlock(&environment, token.get(), FALSE)) fail("Unable to retrieve environment of the user!");
  std::unique_ptr<void, BOOL (*)(LPVOID)> block(environment, DestroyEnvironmentBlock);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  std::wstring desktop = L"WinSta0\\Default";
  startup.lpDesktop = desktop.data();
  DWORD flags = CREATE_UNICODE_ENVIRONMENT;
  if (options.show_window) {
    flags |= CREATE_NEW_CONSOLE;
  } else {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }
  if (options.break_away_from_job) flags |= CREATE_BREAKAWAY_FROM_JOB;
  if (options.create_suspended) flags |= CREATE_SUSPENDED;

  if (options.session_id) {
    ThreadPrivileges tcb(true, SE_TCB_NAME);
    DWORD session = *options.session_id;
    if (!SetTokenInformation(token.get(), TokenSessionId, &session, sizeof(session))) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                              "Unable to set token information: session_id={}!", session);
    }
    if (options.show_window) {
      DWORD ui_access = 1;
      if (!SetTokenInformation(token.get(), TokenUIAccess, &ui_access, sizeof(ui_access))) {
        throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                                "Unable to set token information: tokenUIAccess={}!", ui_access);
      }
    }
  }
  std::wstring line = options.command_line;
  PROCESS_INFORMATION started{};
  if (!CreateProcessAsUserW(token.get(), nullptr, line.data(), nullptr, nullptr, FALSE, flags, environment, nullptr,
                            &startup, &started)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to create process '{}'!", options.command_line);
  }
  return ProcessInfo(started);
}

std::vector<process_handle> GetSessionUserTokens(bool use_linked_token) {
  ThreadPrivileges tcb(true, SE_TCB_NAME);
  session_list list;
  if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list.sessions, &list.count)) {
    fail("Unable to enumerate sessions!");
  }
  std::vector<process_handle> tokens;
  for (DWORD i = 0; i < list.count; ++i) {
    const WTS_SESSION_INFOW& s = list.sessions[i];
    if (s.SessionId == 0 || (s.State != k_session_active && s.State != k_session_disconnected)) continue;
    HANDLE primary = nullptr;
    if (!WTSQueryUserToken(s.SessionId, &primary)) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                              "Unable to retrieve the primary token of session {}!", s.SessionId);
    }
    process_handle token(primary);
    TOKEN_ELEVATION_TYPE type{};
    DWORD size = 0;
    if (!GetTokenInformation(token.get(), TokenElevationType, &type, sizeof(type), &size)) {
      fail("Unable to retrieve the token elevation information!");
    }
    if (use_linked_token && type == TokenElevationTypeLimited) {
      TOKEN_LINKED_TOKEN linked{};
      if (GetTokenInformation(token.get(), TokenLinkedToken, &linked, sizeof(linked), &size)) {
        token = process_handle(linked.LinkedToken);
      } else if (GetLastError() != ERROR_NO_SUCH_LOGON_SESSION) {
        fail("Unable to retrieve the linked token!");
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

std::vector<ProcessInfo> CreateProcessInAllSessions(const std::wstring& command_line, bool create_suspended) {
  std::vector<ProcessInfo> started;
  for (const process_handle& token : GetSessionUserTokens(true)) {
    CreateProcessOptions options;
    options.show_window = true;
    options.create_suspended = create_suspended;
    options.command_line = command_line;
    try {
      started.push_back(CreateProcessWithToken(options, token.get()));
    } catch (const exceptions::error& e) {
      ProcessInfo failed;
      failed.error = std::make_shared<exceptions::error>(e);
      started.push_back(std::move(failed));
    } catch (const std::exception& e) {
      ProcessInfo failed;
      failed.error = std::make_shared<std::runtime_error>(e.what());
      started.push_back(std::move(failed));
    }
  }
  return started;
}

ProcessInfo CreateProcessWithParent(DWORD parent_process_id, bool show_window, const std::wstring& command_line) {
  ThreadPrivileges debug(true, SE_DEBUG_NAME);
  HWINSTA station = GetProcessWindowStation();
  if (!station) fail("GetProcessWindowStation has failed!");
  std::wstring desktop = object_name(station, "GetUserObjectInformation station");
  HDESK thread_desktop = GetThreadDesktop(GetCurrentThreadId());
  if (!thread_desktop) fail("GetThreadDesktop has failed!");
  desktop += L"\\" + object_name(thread_desktop, "GetUserObjectInformation desktop");

  process_handle parent(OpenProcess(PROCESS_CREATE_PROCESS, FALSE, parent_process_id));
  if (!parent) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "OpenProcess for id {} has failed!", parent_process_id);
  }
  ProcThreadAttributeList attributes;
  HANDLE parent_handle = parent.get();
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_PARENT_PROCESS, &parent_handle,
                                 sizeof(parent_handle), nullptr, nullptr)) {
    fail("UpdateProcThreadAttribute set_parent_process");
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.lpDesktop = desktop.data();
  startup.lpAttributeList = attributes.get();
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  if (show_window) {
    flags |= CREATE_NEW_CONSOLE;
  } else {
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    flags |= CREATE_NO_WINDOW;
  }
  std::wstring line = command_line;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup.StartupInfo,
                      &started)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to create process '{}'!", command_line);
  }
  return ProcessInfo(started);
}

bool IsTokenMemberOf(HANDLE token) {
  const Sid admins = Sid::FromAuthority(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  HANDLE identification = nullptr;
  if (!DuplicateToken(token, SecurityIdentification, &identification)) fail("Unable to duplicate the access token!");
  process_handle copy(identification);
  BOOL member = FALSE;
  if (!CheckTokenMembership(copy.get(), admins.get(), &member)) fail("Unable to check token membership!");
  return member != FALSE;
}

bool IsTokenUserServiceAccount(HANDLE token) {
  const auto buffer =
      token_information(token, TokenUser, "Unable to get the size of user SID!", "Unable to retrieve the user SID!");
  return Sid(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid).IsServiceAccount();
}

bool RunningUnderAdminAccount() {
  try {
    return IsTokenMemberOf(current_token().get());
  } catch (const std::exception&) {
    std::throw_with_nested(exceptions::error(-1, "RunningUnderAdminAccount"));
  }
}

bool RunningUnderServiceAccount() {
  try {
    return IsTokenUserServiceAccount(current_token().get());
  } catch (const std::exception&) {
    std::throw_with_nested(exceptions::error(-1, "RunningUnderServiceAccount"));
  }
}

DWORD GetActiveSessionId() {
  DWORD id = 0xFFFFFFFF;
  {
    session_list list;
    if (WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &list.sessions, &list.count)) {
      for (DWORD i = 0; i < list.count; ++i) {
        if (list.sessions[i].State == k_session_active) {
          id = list.sessions[i].SessionId;
          break;
        }
      }
    }
  }
  if (id == 0xFFFFFFFF && ProcessIdToSessionId(GetCurrentProcessId(), &id) && id == 0) {
    id = WTSGetActiveConsoleSessionId();
  }
  if (id == 0xFFFFFFFF) throw exceptions::error(-1, "Cannot get active session ID.");
  return id;
}

SessionUserToken::SessionUserToken() : SessionUserToken(GetActiveSessionUserToken()) {}

SessionUserToken GetSessionUserToken(DWORD session_id) {
  HANDLE primary = nullptr;
  if (!WTSQueryUserToken(session_id, &primary) || !primary) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "failed to get token of session {}", session_id);
  }
  process_handle owned(primary);
  HANDLE impersonation = nullptr;
  if (!DuplicateTokenEx(owned.get(), MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenImpersonation,
                        &impersonation)) {
    fail("failed to duplicate user token");
  }
  return SessionUserToken(impersonation);
}

SessionUserToken GetActiveSessionUserToken() {
  const DWORD session = GetActiveSessionId();
  // Only a caller that holds it can enable it; without it the query itself reports the missing privilege.
  std::optional<ThreadPrivileges> tcb;
  try {
    tcb.emplace(true, SE_TCB_NAME);
  } catch (const std::exception&) {
  }
  return GetSessionUserToken(session);
}

std::wstring GetTokenUserSid(const SessionUserToken& token) {
  const auto buffer = token_information(token.get(), TokenUser, "Cannot get the size of TOKEN_USER.", "Cannot get TOKEN_USER.");
  LPWSTR text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
    fail("Cannot convert SID to string.");
  }
  std::wstring out = text;
  LocalFree(text);
  return out;
}

}  // namespace plx::systools
