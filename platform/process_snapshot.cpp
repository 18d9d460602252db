// Process snapshots over the machine's process table: the tool help functions and list_processes().
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <vector>

#include "platform/detail/process_object.h"
#include "platform/errors.h"
#include "platform/processes.h"
#include "platform/wide.h"

namespace plx::platform {

std::vector<process_info> list_processes() {
  auto mapping = detail::process_kernel();
  std::vector<process_info> out;
  {
    detail::kernel_lock lock(*mapping);
    detail::kernel_region& r = lock.region();
    detail::sweep_dead_processes(r);
    for (const auto& p : r.processes) {
      if (p.state != detail::process_state::running) continue;
      out.push_back(process_info{static_cast<DWORD>(p.pid), static_cast<DWORD>(p.parent_pid), from_utf8(p.image),
                                 p.create_filetime});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const process_info& a, const process_info& b) { return a.start_filetime < b.start_filetime; });
  return out;
}

}  // namespace plx::platform

namespace plx::platform::detail {

namespace {

class process_snapshot : public object {
 public:
  explicit process_snapshot(std::vector<PROCESSENTRY32W> entries) : entries_(std::move(entries)) {}
  object_kind kind() const override { return object_kind::other; }

  BOOL next(LPPROCESSENTRY32W out, bool first) {
    if (!out || out->dwSize < sizeof(PROCESSENTRY32W)) {
      SetLastError(ERROR_BAD_LENGTH);
      return FALSE;
    }
    std::lock_guard<std::mutex> g(lock_);
    if (first) position_ = 0;
    if (position_ >= entries_.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return FALSE;
    }
    const DWORD size = out->dwSize;
    *out = entries_[position_++];
    out->dwSize = size;
    return TRUE;
  }

 private:
  std::mutex lock_;
  std::vector<PROCESSENTRY32W> entries_;
  std::size_t position_ = 0;
};

std::wstring file_name_of(const process_info& p) {
  if (!p.image.empty()) {
    const std::size_t sep = p.image.rfind(L'\\');
    return sep == std::wstring::npos ? p.image : p.image.substr(sep + 1);
  }
  // A process from outside the machine shows the name of its host program.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(p.pid) + "/exe", ec);
  return ec ? std::wstring() : from_utf8(exe.filename().string());
}

}  // namespace

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
  (void)th32ProcessID;  // only module and heap lists are per process
  if (!(dwFlags & TH32CS_SNAPPROCESS)) {
    // Thread, module and heap lists are not kept by the machine.
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<PROCESSENTRY32W> entries;
  for (const auto& p : plx::platform::list_processes()) {
    PROCESSENTRY32W e{};
    e.dwSize = sizeof(e);
    e.th32ProcessID = p.pid;
    e.cntThreads = 1;
    e.th32ParentProcessID = p.parent_pid;
    e.pcPriClassBase = 8;  // normal priority
    const std::wstring name = file_name_of(p).substr(0, MAX_PATH - 1);
    std::wmemcpy(e.szExeFile, name.c_str(), name.size() + 1);
    entries.push_back(e);
  }
  HANDLE h = insert_handle(std::make_shared<process_snapshot>(std::move(entries)), (dwFlags & TH32CS_INHERIT) != 0);
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  auto snapshot = lookup_handle_as<process_snapshot>(hSnapshot);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return snapshot->next(lppe, true);
}

BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  auto snapshot = lookup_handle_as<process_snapshot>(hSnapshot);
  if (!snapshot) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return snapshot->next(lppe, false);
}
