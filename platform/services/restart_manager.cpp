// Restart Manager sessions over the machine's table of open files.
#include "platform/services/restart_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/files/detail/file_share.h"
#include "platform/objects/detail/kernel_region.h"
#include "platform/files/detail/paths.h"
#include "platform/processes/detail/process_object.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

namespace {

namespace detail = plx::platform::detail;

struct session {
  std::vector<std::wstring> files;
};

struct sessions {
  std::mutex lock;
  std::map<DWORD, session> open;
  DWORD next = 0;
};

sessions& the_sessions() {
  static auto* s = new sessions;
  return *s;
}

const bool k_registered = [] {
  plx::platform::register_detach_hook([] {
    std::lock_guard<std::mutex> g(the_sessions().lock);
    the_sessions().open.clear();
  });
  return true;
}();

struct holder {
  DWORD pid;
  std::uint64_t created;
  std::wstring image;
  DWORD session_id;
};

// The live processes with an open of the file, found through its host file's identity.
void add_holders(const std::wstring& file, std::vector<holder>& out) {
  detail::host_path host;
  if (detail::windows_to_host(file, host) != ERROR_SUCCESS || !host.exists) return;
  struct stat st {};
  if (::stat(host.path.c_str(), &st) != 0) return;
  const auto kernel = detail::kernel();
  const std::vector<detail::file_user> users =
      detail::file_users(*kernel, detail::file_key{static_cast<std::uint64_t>(st.st_dev),
                                                   static_cast<std::uint64_t>(st.st_ino)});
  detail::kernel_lock lock(*kernel);
  for (const detail::file_user& user : users) {
    const detail::shared_process* entry = detail::find_entry(lock.region(), user.pid, user.start_ticks);
    if (!entry || entry->state != detail::process_state::running) continue;
    const bool known = std::any_of(out.begin(), out.end(), [&](const holder& h) {
      return h.pid == static_cast<DWORD>(entry->pid) && h.created == entry->create_filetime;
    });
    if (known) continue;
    out.push_back(holder{static_cast<DWORD>(entry->pid), entry->create_filetime,
                         plx::platform::from_utf8(entry->image), entry->session_id});
  }
}

void copy_text(WCHAR* target, std::size_t capacity, const std::wstring& text) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::wmemcpy(target, text.data(), n);
  target[n] = 0;
}

RM_PROCESS_INFO record_of(const holder& h) {
  RM_PROCESS_INFO info{};
  info.Process.dwProcessId = h.pid;
  info.Process.ProcessStartTime.dwLowDateTime = static_cast<DWORD>(h.created);
  info.Process.ProcessStartTime.dwHighDateTime = static_cast<DWORD>(h.created >> 32);
  const std::size_t slash = h.image.find_last_of(L'\\');
  copy_text(info.strAppName, CCH_RM_MAX_APP_NAME + 1,
            slash == std::wstring::npos ? h.image : h.image.substr(slash + 1));
  info.strServiceShortName[0] = 0;
  info.ApplicationType = RmUnknownApp;
  info.AppStatus = RmStatusRunning;
  info.TSSessionId = h.session_id;
  info.bRestartable = FALSE;
  return info;
}

}  // namespace

DWORD WINAPI RmStartSession(DWORD* session_handle, DWORD session_flags, WCHAR session_key[]) {
  (void)k_registered;
  if (!session_handle || !session_key || session_flags != 0) return ERROR_INVALID_PARAMETER;
  std::random_device random;
  static const wchar_t k_digits[] = L"0123456789abcdef";
  for (DWORD i = 0; i < 2 * RM_SESSION_KEY_LEN; ++i) session_key[i] = k_digits[random() % 16];
  session_key[2 * RM_SESSION_KEY_LEN] = 0;
  auto& s = the_sessions();
  std::lock_guard<std::mutex> g(s.lock);
  const DWORD handle = s.next++;
  s.open[handle] = session{};
  *session_handle = handle;
  return ERROR_SUCCESS;
}

DWORD WINAPI RmEndSession(DWORD session_handle) {
  auto& s = the_sessions();
  std::lock_guard<std::mutex> g(s.lock);
  return s.open.erase(session_handle) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

DWORD WINAPI RmRegisterResources(DWORD session_handle, UINT files, LPCWSTR file_names[], UINT applications,
                                 RM_UNIQUE_PROCESS applications_list[], UINT services, LPCWSTR service_names[]) {
  if ((files && !file_names) || (applications && !applications_list) || (services && !service_names)) {
    return ERROR_INVALID_PARAMETER;
  }
  for (UINT i = 0; i < files; ++i) {
    if (!file_names[i]) return ERROR_INVALID_PARAMETER;
  }
  auto& s = the_sessions();
  std::lock_guard<std::mutex> g(s.lock);
  const auto it = s.open.find(session_handle);
  if (it == s.open.end()) return ERROR_INVALID_HANDLE;
  if (applications || services) return ERROR_NOT_SUPPORTED;
  for (UINT i = 0; i < files; ++i) it->second.files.emplace_back(file_names[i]);
  return ERROR_SUCCESS;
}

DWORD WINAPI RmGetList(DWORD session_handle, UINT* needed, UINT* count, RM_PROCESS_INFO affected_apps[],
                       LPDWORD reboot_reasons) {
  if (!needed || !count || !reboot_reasons || (*count && !affected_apps)) return ERROR_INVALID_PARAMETER;
  std::vector<std::wstring> files;
  {
    auto& s = the_sessions();
    std::lock_guard<std::mutex> g(s.lock);
    const auto it = s.open.find(session_handle);
    if (it == s.open.end()) return ERROR_INVALID_HANDLE;
    files = it->second.files;
  }
  std::vector<holder> holders;
  for (const std::wstring& file : files) add_holders(file, holders);
  std::stable_sort(holders.begin(), holders.end(),
                   [](const holder& a, const holder& b) { return a.created < b.created; });
  *needed = static_cast<UINT>(holders.size());
  *reboot_reasons = RmRebootReasonNone;
  if (holders.size() > *count) {
    *count = 0;
    return ERROR_MORE_DATA;
  }
  for (std::size_t i = 0; i < holders.size(); ++i) affected_apps[i] = record_of(holders[i]);
  *count = static_cast<UINT>(holders.size());
  return ERROR_SUCCESS;
}
