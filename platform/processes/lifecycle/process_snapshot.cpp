// Snapshots over the machine's process table: the tool help functions (processes, their threads, a process's
// mapped modules) and list_processes().
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/modules/detail/module_table.h"
#include "platform/processes/detail/process_object.h"
#include "platform/base/errors.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"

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

// One list of a snapshot, walked by its First and Next functions.
template <class Entry>
class snapshot_list {
 public:
  void add(const Entry& e) { entries_.push_back(e); }
  BOOL next(Entry* out, bool first) {
    if (!out || out->dwSize < sizeof(Entry)) {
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
  std::vector<Entry> entries_;
  std::size_t position_ = 0;
};

class snapshot : public object {
 public:
  object_kind kind() const override { return object_kind::other; }
  snapshot_list<PROCESSENTRY32W> processes;
  snapshot_list<THREADENTRY32> threads;
  snapshot_list<MODULEENTRY32W> modules;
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

template <std::size_t N>
void copy_name(WCHAR (&to)[N], const std::wstring& text) {
  const std::wstring cut = text.substr(0, N - 1);
  std::wmemcpy(to, cut.c_str(), cut.size() + 1);
}

// The host thread ids of a running process.
std::vector<std::int32_t> host_threads(DWORD pid) {
  std::vector<std::int32_t> tids;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string name = task.path().filename().string();
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) tids.push_back(std::stoi(name));
  }
  std::sort(tids.begin(), tids.end());
  return tids;
}

struct mapped_file {
  std::uintptr_t base = 0;
  std::uintptr_t end = 0;
};

// The files mapped into a process, by host path, with the address range they span.
std::map<std::string, mapped_file> mapped_files(DWORD pid) {
  std::map<std::string, mapped_file> files;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, path;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, path);
    const std::size_t dash = range.find('-');
    if (inode == "0" || path.empty() || path.front() != '/' || dash == std::string::npos) continue;
    const std::uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
    auto [it, added] = files.try_emplace(path, mapped_file{from, to});
    if (!added) {
      it->second.base = std::min(it->second.base, from);
      it->second.end = std::max(it->second.end, to);
    }
  }
  return files;
}

// The modules of a running process: its image first, then the other mapped files in address order. The
// calling process names its loaded libraries by their module handles.
bool add_modules(snapshot& snap, DWORD pid, const std::wstring& image) {
  std::map<std::string, mapped_file> files = mapped_files(pid);
  if (files.empty()) return false;
  std::error_code ec;
  const std::string exe =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
  std::map<std::string, HMODULE> handles;
  if (pid == GetCurrentProcessId()) {
    for (const loaded_module& m : loaded_modules()) handles[m.host.string()] = static_cast<HMODULE>(m.handle);
  }
  std::vector<std::pair<std::string, mapped_file>> ordered(files.begin(), files.end());
  std::stable_sort(ordered.begin(), ordered.end(), [&exe](const auto& a, const auto& b) {
    if ((a.first == exe) != (b.first == exe)) return a.first == exe;
    return a.second.base < b.second.base;
  });
  for (const auto& [host, range] : ordered) {
    MODULEENTRY32W e{};
    e.dwSize = sizeof(e);
    e.th32ModuleID = 1;
    e.th32ProcessID = pid;
    e.GlblcntUsage = 0xFFFF;
    e.ProccntUsage = 0xFFFF;
    e.modBaseAddr = reinterpret_cast<BYTE*>(range.base);
    e.modBaseSize = static_cast<DWORD>(std::min<std::uintptr_t>(range.end - range.base, 0xFFFFFFFFu));
    const auto handle = handles.find(host);
    e.hModule = handle != handles.end() ? handle->second : reinterpret_cast<HMODULE>(range.base);
    const std::wstring path = host == exe && !image.empty() ? image : windows_name_of_host(host);
    copy_name(e.szExePath, path);
    copy_name(e.szModule, path.substr(path.find_last_of(L'\\') + 1));
    snap.modules.add(e);
  }
  return true;
}

template <class Entry>
BOOL walk(HANDLE h, snapshot_list<Entry> snapshot::*list, Entry* out, bool first) {
  auto snap = lookup_handle_as<snapshot>(h);
  if (!snap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return ((*snap).*list).next(out, first);
}

}  // namespace

}  // namespace plx::platform::detail

using namespace plx::platform::detail;

HANDLE WINAPI CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) {
  constexpr DWORD k_lists = TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD | TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32;
  if (!(dwFlags & k_lists)) {
    SetLastError(ERROR_NOT_SUPPORTED);  // heap lists are not kept by the machine
    return INVALID_HANDLE_VALUE;
  }
  auto snap = std::make_shared<snapshot>();
  const std::vector<plx::platform::process_info> processes = plx::platform::list_processes();
  for (const auto& p : processes) {
    const std::vector<std::int32_t> tids = host_threads(p.pid);
    if (dwFlags & TH32CS_SNAPPROCESS) {
      PROCESSENTRY32W e{};
      e.dwSize = sizeof(e);
      e.th32ProcessID = p.pid;
      e.cntThreads = static_cast<DWORD>(std::max<std::size_t>(tids.size(), 1));
      e.th32ParentProcessID = p.parent_pid;
      e.pcPriClassBase = 8;  // normal priority
      copy_name(e.szExeFile, file_name_of(p));
      snap->processes.add(e);
    }
    if (dwFlags & TH32CS_SNAPTHREAD) {
      for (const std::int32_t tid : tids) {
        THREADENTRY32 e{};
        e.dwSize = sizeof(e);
        e.th32ThreadID = static_cast<DWORD>(machine_thread_id(static_cast<std::int32_t>(p.pid), tid));
        e.th32OwnerProcessID = p.pid;
        e.tpBasePri = 8;
        snap->threads.add(e);
      }
    }
  }
  if (dwFlags & (TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32)) {
    const DWORD pid = th32ProcessID == 0 ? GetCurrentProcessId() : th32ProcessID;
    const auto p = std::find_if(processes.begin(), processes.end(),
                                [pid](const plx::platform::process_info& i) { return i.pid == pid; });
    if (p == processes.end() || !add_modules(*snap, pid, p->image)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = insert_handle(snap, (dwFlags & TH32CS_INHERIT) != 0);
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL WINAPI Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return walk(hSnapshot, &snapshot::processes, lppe, true);
}
BOOL WINAPI Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
  return walk(hSnapshot, &snapshot::processes, lppe, false);
}
BOOL WINAPI Thread32First(HANDLE hSnapshot, LPTHREADENTRY32 lpte) {
  return walk(hSnapshot, &snapshot::threads, lpte, true);
}
BOOL WINAPI Thread32Next(HANDLE hSnapshot, LPTHREADENTRY32 lpte) {
  return walk(hSnapshot, &snapshot::threads, lpte, false);
}
BOOL WINAPI Module32FirstW(HANDLE hSnapshot, LPMODULEENTRY32W lpme) {
  return walk(hSnapshot, &snapshot::modules, lpme, true);
}
BOOL WINAPI Module32NextW(HANDLE hSnapshot, LPMODULEENTRY32W lpme) {
  return walk(hSnapshot, &snapshot::modules, lpme, false);
}
