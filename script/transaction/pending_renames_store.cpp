#include "script/transaction/pending_renames_store.h"

#include <chrono>
#include <unordered_map>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/native.h"
#include "platform/windows.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "3C7D9E02", line); }

constexpr const wchar_t* kSessionManager = L"System\\CurrentControlSet\\Control\\Session Manager";
constexpr const wchar_t* kValue = L"PendingFileRenameOperations";
constexpr DWORD kSynchronize = 0x100000;

[[noreturn]] void Fail(const char* text) { throw exceptions::error(static_cast<int>(GetLastError()), text); }

template <class F>
F Export(HMODULE ntdll, const char* name, const char* missing) {
  const FARPROC address = GetProcAddress(ntdll, name);
  if (!address) Fail(missing);
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(address));
}

// The list's strings joined by NULs, with the closing empty string.
std::vector<wchar_t> MultiString(const std::vector<std::wstring>& strings) {
  std::vector<wchar_t> data;
  for (const std::wstring& s : strings) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(L'\0');
  }
  data.push_back(L'\0');
  if (strings.empty()) data.push_back(L'\0');
  return data;
}

}  // namespace

std::wstring PendingRenamePath(const std::wstring& text) {
  const std::size_t prefix = text.find(L"\\??\\");
  return prefix == std::wstring::npos ? text : text.substr(prefix + 4);
}

std::shared_ptr<PfroMutant> PfroMutant::Open() {
  if (!environment::os_version::is_windows8_or_later()) return nullptr;
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) Fail("PfroMutant: ntdll.dll module was not found");
  std::shared_ptr<PfroMutant> mutant(new PfroMutant());
  mutant->open_ = Export<OpenMutant>(ntdll, "NtOpenMutant", "PfroMutant: NtOpenMutant export was not found");
  mutant->release_ = Export<ReleaseMutant>(ntdll, "NtReleaseMutant", "PfroMutant: NtReleaseMutant export was not found");
  mutant->wait_ = Export<WaitForSingleObject>(ntdll, "NtWaitForSingleObject",
                                              "PfroMutant: NtWaitForSingleObject export was not found");
  mutant->close_ = Export<Close>(ntdll, "NtClose", "PfroMutant: NtClose export was not found");
  mutant->init_ = Export<InitUnicodeString>(ntdll, "RtlInitUnicodeString",
                                            "PfroMutant: RtlInitUnicodeString export was not found");
  UNICODE_STRING name{};
  mutant->init_(&name, L"\\PendingRenameMutex");
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof(attributes);
  attributes.ObjectName = &name;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  if (mutant->open_(&mutant->handle_, kSynchronize, &attributes) < 0) {
    mutant->handle_ = nullptr;
    const DWORD error = GetLastError();
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            "PfroMutant: \\PendingRenameMutex mutant could not be opened. Code {}", error);
  }
  log::Debug(Site(__LINE__), "PfroMutant: \\PendingRenameMutex mutant has been successfully opened.");
  return mutant;
}

PfroMutant::~PfroMutant() {
  if (handle_ && close_) close_(handle_);
}

void PfroMutant::Wait() {
  LARGE_INTEGER timeout{};
  timeout.QuadPart = -5000LL * 10000;  // relative, in 100 ns units
  const NTSTATUS status = wait_(handle_, FALSE, &timeout);
  if (status == STATUS_SUCCESS) return;
  // An abandoned mutant is owned all the same: it is given back before the failure, or every other writer of
  // the value would wait for it forever.
  if (status == STATUS_ABANDONED_WAIT_0) release_(handle_, nullptr);
  Fail("PfroMutant: NtWaitForSingleObject has timed out in 5000ms.");
}

void PfroMutant::Release() { release_(handle_, nullptr); }

PendingFileRenameOperationsHelper::PendingFileRenameOperationsHelper() {
  try {
    mutant_ = PfroMutant::Open();
  } catch (const exceptions::detail::base& e) {
    log::Error(Site(__LINE__), std::string_view(e.what()));
  }
}

PendingFileRenameOperationsHelper::~PendingFileRenameOperationsHelper() {
  try {
    push();
  } catch (const exceptions::detail::base&) {
  }
}

void PendingFileRenameOperationsHelper::reload(bool force) {
  // Without force an empty list is no reason to read again: each lookup of a commit would.
  if ((read_ || !loaded_.empty()) && !force) return;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::wstring> strings;
  if (!registry::get_multi_string(HKEY_LOCAL_MACHINE, kSessionManager, kValue, strings)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
      loaded_.clear();
      lookup_.Clear();
      read_ = true;
      return;
    }
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                            L"{}::reload: PendingFileRenameOperations has not been read, code {}", std::wstring(name()),
                            error);
  }
  loaded_.clear();
  lookup_.Clear();
  read_ = true;
  if (strings.size() % 2) strings.pop_back();
  starred_ = !strings.empty() && !strings.front().empty() && strings.front()[0] == L'*';
  loaded_.reserve(strings.size() / 2);
  for (std::size_t i = 0; i + 1 < strings.size(); i += 2) {
    loaded_.emplace_back(PendingRenamePath(strings[i]), PendingRenamePath(strings[i + 1]));
    lookup_.AddNewest(loaded_.back().first, loaded_.back().second);
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  log::Info(Site(__LINE__), L"{}::reload: took {} ms, {} items loaded", std::wstring(name()),
            static_cast<long long>(elapsed), loaded_.size());
}

bool PendingFileRenameOperationsHelper::find(const std::wstring& path, bool by_source,
                                             std::vector<std::wstring>& out) {
  return lookup_.Find(path, by_source, out);
}

void PendingFileRenameOperationsHelper::add(const std::wstring& source, const std::wstring& destination) {
  queue_.push_back({0, destination, source});
}

void PendingFileRenameOperationsHelper::remove(const std::wstring& source, const std::wstring& destination) {
  queue_.push_back({1, destination, source});
}

void PendingFileRenameOperationsHelper::push() {
  if (queue_.empty()) return;
  struct Held {
    PfroMutant* mutant;
    ~Held() {
      if (mutant) mutant->Release();
    }
  };
  if (mutant_) mutant_->Wait();
  const Held held{mutant_.get()};
  // A push never rewrites the shared value from a stale copy: a failed re-read fails the push.
  reload(true);

  // The pairs oldest first, each with whether it stays; a removal drops every equal pair found through the
  // index, so that the whole queue costs one pass and one rewrite of the value.
  auto list = loaded_;
  std::vector<bool> kept(list.size(), true);
  std::unordered_map<std::wstring, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < list.size(); ++i) positions[PairKey(list[i].first, list[i].second)].push_back(i);
  PendingLookup lookup = lookup_;
  for (const PendingChange& change : queue_) {
    std::wstring key = PairKey(change.source, change.destination);
    if (change.kind == 1) {
      if (const auto found = positions.find(key); found != positions.end()) {
        for (const std::size_t i : found->second) kept[i] = false;
        positions.erase(found);
      }
      lookup.Remove(change.source, change.destination);
    } else {
      positions[std::move(key)].push_back(list.size());
      list.emplace_back(change.source, change.destination);
      kept.push_back(true);
      lookup.AddNewest(change.source, change.destination);
    }
  }
  std::vector<std::pair<std::wstring, std::wstring>> remaining;
  std::vector<std::wstring> strings;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!kept[i]) continue;
    auto& [path, destination] = list[i];
    if (!path.empty()) {
      std::wstring source = L"\\??\\" + path;
      if (starred_) {
        bool exists = false;
        try {
          exists = files::file_object_exists(path);
        } catch (const exceptions::detail::base&) {
        }
        source = (exists ? L"*1" : L"*2") + source;
      }
      strings.push_back(std::move(source));
      strings.push_back(destination.empty() ? std::wstring() : (starred_ ? L"*1!\\??\\" : L"!\\??\\") + destination);
    }
    remaining.emplace_back(std::move(path), std::move(destination));
  }
  if (strings.empty()) {
    if (!registry::delete_value(HKEY_LOCAL_MACHINE, kSessionManager, kValue) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      const DWORD error = GetLastError();
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                              L"{}::push: PendingFileRenameOperations has not been deleted by ourselves, code {}",
                              std::wstring(name()), error);
    }
  } else {
    const std::vector<wchar_t> data = MultiString(strings);
    if (!registry::set_raw(HKEY_LOCAL_MACHINE, kSessionManager, kValue, data.data(),
                           static_cast<DWORD>(data.size() * sizeof(wchar_t)), REG_MULTI_SZ)) {
      const DWORD error = GetLastError();
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                              L"{}::push: PendingFileRenameOperations has not been written by ourselves, code {}",
                              std::wstring(name()), error);
    }
  }
  queue_.clear();
  loaded_ = std::move(remaining);
  lookup_ = std::move(lookup);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    RegFlushKey(key);
    RegCloseKey(key);
  }
}

}  // namespace plx::repository
