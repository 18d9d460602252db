// The Restart Manager's entry points, its list of processes and their descriptions.
#include "system/processes/locking_processes.h"

#include <fmt/xchar.h>

#include <cwchar>
#include <exception>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/machine/time/time.h"
#include "system/processes/processes.h"

namespace plx::systools {

namespace {

#define LOCKING_SITE ::plx::log::LogSite("system", "5C0E91D4", __LINE__)

struct restart_manager_api {
  decltype(&RmStartSession) start = nullptr;
  decltype(&RmEndSession) end = nullptr;
  decltype(&RmRegisterResources) register_resources = nullptr;
  decltype(&RmGetList) get_list = nullptr;
  bool available = false;
};

template <class Function>
void look_up(HMODULE module, const char* name, Function& target) {
  target = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const restart_manager_api& api() {
  static const restart_manager_api loaded = [] {
    restart_manager_api a;
    HMODULE module = LoadLibraryW(L"RstrtMgr.dll");
    if (!module) return a;
    look_up(module, "RmStartSession", a.start);
    look_up(module, "RmEndSession", a.end);
    look_up(module, "RmRegisterResources", a.register_resources);
    look_up(module, "RmGetList", a.get_list);
    a.available = a.start && a.end && a.register_resources && a.get_list;
    return a;
  }();
  return loaded;
}

class session_guard {
 public:
  explicit session_guard(DWORD session) : session_(session) {}
  ~session_guard() { api().end(session_); }
  session_guard(const session_guard&) = delete;
  session_guard& operator=(const session_guard&) = delete;

 private:
  DWORD session_;
};

std::wstring bounded_text(const WCHAR* text, std::size_t capacity) {
  std::size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return std::wstring(text, n);
}

}  // namespace

std::vector<RM_PROCESS_INFO> QueryRestartManager(std::wstring_view path) {
  const restart_manager_api& rm = api();
  if (!rm.available) throw exceptions::error(ERROR_MOD_NOT_FOUND, "Restart manager API is not available");
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY] = {};
  DWORD result = rm.start(&session, 0, key);
  if (result != ERROR_SUCCESS) {
    throw exceptions::error(static_cast<int>(result), "Starts a new RM session (calling RmStartSession method) failed");
  }
  const session_guard guard(session);
  const std::wstring file(path);
  LPCWSTR files[] = {file.c_str()};
  result = rm.register_resources(session, 1, files, 0, nullptr, 0, nullptr);
  if (result != ERROR_SUCCESS) {
    throw exceptions::error(static_cast<int>(result),
                            "Register resources to a RM session (calling RmRegisterResources method) failed");
  }
  std::vector<RM_PROCESS_INFO> records(5);
  for (int attempt = 0; attempt < 10; ++attempt) {
    UINT needed = 0;
    UINT count = static_cast<UINT>(records.size());
    DWORD reasons = 0;
    result = rm.get_list(session, &needed, &count, records.data(), &reasons);
    if (result == ERROR_SUCCESS) {
      if (needed < records.size()) records.resize(needed);
      return records;
    }
    if (result == ERROR_MORE_DATA) records.resize(needed);
  }
  throw exceptions::error(
      static_cast<int>(result),
      "Gets a list of all applications that are currently using resources (calling RmGetList method) failed");
}

std::vector<LockingProcess> GetLockingProcesses(std::wstring_view path) {
  return detail::DescribeLockingProcesses(QueryRestartManager(path));
}

namespace detail {

std::vector<LockingProcess> DescribeLockingProcesses(const std::vector<RM_PROCESS_INFO>& records) {
  std::vector<LockingProcess> processes;
  for (const RM_PROCESS_INFO& record : records) {
    LockingProcess p;
    p.process_id = record.Process.dwProcessId;
    p.application_name = bounded_text(record.strAppName, CCH_RM_MAX_APP_NAME + 1);
    p.service_short_name = bounded_text(record.strServiceShortName, CCH_RM_MAX_SVC_NAME + 1);
    const process_handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, record.Process.dwProcessId));
    FILETIME created{}, exited{}, kernel{}, user{};
    if (process && GetProcessTimes(process.get(), &created, &exited, &kernel, &user) &&
        CompareFileTime(&created, &record.Process.ProcessStartTime) == 0) {
      wchar_t image[MAX_PATH] = {};
      DWORD size = MAX_PATH;
      if (QueryFullProcessImageNameW(process.get(), 0, image, &size) && size <= MAX_PATH) {
        p.image_path = std::wstring(image, size);
      }
    }
    processes.push_back(std::move(p));
  }
  return processes;
}

}  // namespace detail

std::wstring who_lock_my_file(const std::function<void(const std::wstring&)>& log, std::wstring_view path) {
  std::wstring result;
  try {
    const std::vector<LockingProcess> processes = GetLockingProcesses(path);
    plx::log::Info(LOCKING_SITE, "who_lock_my_file: found for '{}' count:'{}' processes.", std::wstring(path),
                   processes.size());
    for (const LockingProcess& p : processes) {
      const std::wstring text =
          fmt::format(L"who_lock_my_file: locking process:'{}', '{}', '{}', '{}'", p.image_path.value_or(L""),
                      p.process_id, p.application_name, p.service_short_name);
      log(text);
      result += text;
    }
  } catch (const std::exception& e) {
    log(L"who_lock_my_file: read process information failed, ex:" + strings::to_wide_utf8(e.what()));
  }
  return result;
}

}  // namespace plx::systools
