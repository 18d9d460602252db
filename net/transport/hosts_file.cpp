// Hosts-file entries of download servers (see hosts_file.h).
#include "net/transport/hosts_file.h"

#include <vector>

#include "base/files/operations/file_content.h"
#include "base/files/paths/fs_redirection.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("WinHttp", "5D2E8A17", line); }

// Held machine-wide while the file is read and replaced.
constexpr wchar_t k_lock_name[] = L"Global\\DoradHostsFileRewrite";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string ansi(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  }
  return out;
}

class machine_lock {
 public:
  machine_lock() : mutex_(CreateMutexW(nullptr, FALSE, k_lock_name)) {
    if (!mutex_) throw exceptions::error(static_cast<int>(GetLastError()), "unable to create the hosts file lock");
    const DWORD wait = WaitForSingleObject(mutex_, INFINITE);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
      CloseHandle(mutex_);
      throw exceptions::error(static_cast<int>(GetLastError()), "unable to take the hosts file lock");
    }
  }
  ~machine_lock() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  machine_lock(const machine_lock&) = delete;
  machine_lock& operator=(const machine_lock&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace

bool HostsLineNamesHost(const std::string& line, const std::string& host) {
  std::string text = line.substr(0, line.find('#'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r", at);
    if (start == std::string::npos) break;
    std::size_t end = text.find_first_of(" \t\r", start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (same_name(words[i], host)) return true;
  }
  return false;
}

bool RemoveHostsEntries(const std::wstring& wide_host) {
  try {
    const std::string host = ansi(wide_host);
    wchar_t system[1000];
    if (GetSystemDirectoryW(system, 1000) == 0) {
      throw exceptions::error(static_cast<int>(GetLastError()), "unable to get the system directory!");
    }
    const std::wstring path = std::wstring(system) + L"\\drivers\\etc\\hosts";
    files::fs_redirection_auto redirection;
    machine_lock lock;
    const std::vector<std::uint8_t> content = files::get_file_content(path);
    const std::string text(content.begin(), content.end());
    // Split at every LF, empty lines kept, and joined again with LF: what stays is written back unchanged.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    std::string kept;
    bool removed = false;
    bool first = true;
    for (const std::string& line : lines) {
      if (HostsLineNamesHost(line, host)) {
        removed = true;
        continue;
      }
      if (!first) kept += '\n';
      kept += line;
      first = false;
    }
    if (removed) files::set_file_content(path, kept.data(), kept.size(), files::content_create_always);
    return true;
  } catch (const exceptions::detail::base& e) {
    log::Warning(site(__LINE__), "{}", e.what());
    return false;
  }
}

}  // namespace plx::downloader
