#include "script/transaction/rvrt_store.h"

#include <cwctype>

#include <fmt/xchar.h>

#include "base/files/operations/file_info.h"
#include "base/files/folders/folders.h"
#include "base/lifetime/exit_actions.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

constexpr const wchar_t* kOperations = L"SetupOperations";

std::vector<wchar_t> MultiString(const std::vector<std::wstring>& strings) {
  std::vector<wchar_t> data;
  for (const std::wstring& s : strings) {
    data.insert(data.end(), s.begin(), s.end());
    data.push_back(L'\0');
  }
  data.push_back(L'\0');
  return data;
}

bool HasBootCounter(const std::wstring& subkey) {
  DWORD counter = 0;
  return registry::get_dword(HKEY_LOCAL_MACHINE, subkey.c_str(), L"StartBootCounter", counter);
}

std::wstring Unprefixed(const std::wstring& path) { return path.find(L"\\??\\") != std::wstring::npos ? path.substr(4) : path; }

[[noreturn]] void WriteFailed(const wchar_t* what) {
  const DWORD error = GetLastError();
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                          L"{}::push: {} has not been written by ourselves, code {}", std::wstring(L"rvrt"),
                          std::wstring(what), error);
}

std::wstring EngineVersion() {
  try {
    const files::file_version v = files::get_version(files::get_module_path(lifetime::impl::this_module()));
    return fmt::format(L"{}.{}.{}.{}_", v.parts[0], v.parts[1], v.parts[2], v.parts[3]);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::optional<std::pair<std::wstring, std::wstring>> ParseRevertLine(const std::wstring& line) {
  std::size_t i = 0;
  const auto blanks = [&] {
    while (i < line.size() && std::iswspace(line[i])) ++i;
  };
  blanks();
  const std::size_t word_start = i;
  while (i < line.size() && std::iswalpha(line[i])) ++i;
  const std::wstring word = line.substr(word_start, i - word_start);
  std::size_t count = 0;
  if (word == L"MoveFile" || word == L"MoveDir") count = 2;
  if (word == L"DeleteFile" || word == L"RemoveDir") count = 1;
  if (!count) return std::nullopt;
  blanks();
  if (i >= line.size() || line[i++] != L'(') return std::nullopt;
  std::wstring paths[2];
  for (std::size_t k = 0; k < count; ++k) {
    blanks();
    if (k > 0) {
      if (i >= line.size() || line[i++] != L',') return std::nullopt;
      blanks();
    }
    if (i >= line.size() || line[i++] != L'"') return std::nullopt;
    const std::size_t end = line.find(L'"', i);
    if (end == std::wstring::npos || end == i) return std::nullopt;
    paths[k] = Unprefixed(line.substr(i, end - i));
    i = end + 1;
  }
  return std::make_pair(paths[0], paths[1]);
}

std::wstring RevertLine(const std::wstring& source, const std::wstring& destination) {
  const DWORD attributes = GetFileAttributesW(source.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES ? (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                                            : (!source.empty() && source.back() == L'\\');
  if (destination.empty()) {
    return folder ? L"RemoveDir(\"\\??\\" + source + L"\",FALSE,FALSE)" : L"DeleteFile(\"\\??\\" + source + L"\")";
  }
  return std::wstring(folder ? L"MoveDir" : L"MoveFile") + L"(\"\\??\\" + source + L"\",\"\\??\\" + destination +
         L"\",TRUE)";
}

RvrtHelper::RvrtHelper()
    : keyPath_(L"SYSTEM\\CurrentControlSet\\services\\" + branding::GetThisProduct().prefix + L"Rvrt\\Parameters") {}

RvrtHelper::~RvrtHelper() {
  try {
    push();
  } catch (const exceptions::detail::base&) {
  }
}

void RvrtHelper::reload(bool force) {
  // Without force an empty list is no reason to read again: each lookup of a commit would.
  if ((read_ || !loaded_.empty()) && !force) return;
  loaded_.clear();
  lookup_.Clear();
  read_ = true;
  std::vector<std::wstring> subkeys;
  if (!registry::enum_subkeys(HKEY_LOCAL_MACHINE, keyPath_.c_str(), subkeys)) return;
  for (const std::wstring& name : subkeys) {
    const std::wstring subkey = keyPath_ + L"\\" + name;
    if (HasBootCounter(subkey)) continue;
    std::vector<std::wstring> lines;
    if (!registry::get_multi_string(HKEY_LOCAL_MACHINE, subkey.c_str(), kOperations, lines)) continue;
    for (const std::wstring& line : lines) {
      const auto pair = ParseRevertLine(line);
      if (!pair || pair->first.empty()) continue;
      lookup_.AddNewest(pair->first, pair->second);
      loaded_.push_back(std::move(*pair));
    }
  }
}

bool RvrtHelper::find(const std::wstring& path, bool by_source, std::vector<std::wstring>& out) {
  return lookup_.Find(path, by_source, out);
}

void RvrtHelper::add(const std::wstring& source, const std::wstring& destination) {
  queuedPairs_[PairKey(source, destination)].push_back(queue_.size());
  queue_.push_back({{0, destination, source}});
}

void RvrtHelper::remove(const std::wstring& source, const std::wstring& destination) {
  std::vector<std::size_t>& queued = queuedPairs_[PairKey(source, destination)];
  for (const std::size_t i : queued) queue_[i].dropped = true;
  queued.assign(1, queue_.size());
  queue_.push_back({{1, destination, source}});
}

void RvrtHelper::RemoveLines(const std::unordered_set<std::wstring>& pairs) {
  if (pairs.empty()) return;
  std::vector<std::wstring> subkeys;
  if (!registry::enum_subkeys(HKEY_LOCAL_MACHINE, keyPath_.c_str(), subkeys)) return;
  for (const std::wstring& name : subkeys) {
    const std::wstring subkey = keyPath_ + L"\\" + name;
    if (HasBootCounter(subkey)) continue;
    std::vector<std::wstring> lines;
    if (!registry::get_multi_string(HKEY_LOCAL_MACHINE, subkey.c_str(), kOperations, lines)) continue;
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::size_t before = lines.size();
    std::erase_if(lines, [&](const std::wstring& line) {
      const auto parsed = ParseRevertLine(line);
      return parsed && pairs.contains(PairKey(parsed->first, parsed->second));
    });
    if (lines.size() == before) continue;
    if (lines.empty()) {
      if (!registry::delete_key_tree(HKEY_LOCAL_MACHINE, subkey.c_str())) WriteFailed(L"the emptied script");
    } else {
      const std::vector<wchar_t> data = MultiString(lines);
      if (!registry::set_raw(HKEY_LOCAL_MACHINE, subkey.c_str(), kOperations, data.data(),
                             static_cast<DWORD>(data.size() * sizeof(wchar_t)), REG_MULTI_SZ)) {
        WriteFailed(kOperations);
      }
    }
  }
}

std::size_t RvrtHelper::DropScriptsWithoutDriver() {
  // The service key of the driver holds the scripts' key even when no driver was ever registered there.
  const std::wstring service = keyPath_.substr(0, keyPath_.rfind(L'\\'));
  DWORD type = 0;
  if (registry::get_dword(HKEY_LOCAL_MACHINE, service.c_str(), L"Type", type)) return 0;
  std::vector<std::wstring> subkeys;
  if (!registry::enum_subkeys(HKEY_LOCAL_MACHINE, keyPath_.c_str(), subkeys)) return 0;
  std::size_t dropped = 0;
  for (const std::wstring& name : subkeys) {
    const std::wstring subkey = keyPath_ + L"\\" + name;
    if (!name.starts_with(L"Mervik_") || HasBootCounter(subkey)) continue;
    if (registry::delete_key_tree(HKEY_LOCAL_MACHINE, subkey.c_str())) ++dropped;
  }
  if (dropped) reload(true);
  return dropped;
}

void RvrtHelper::push() {
  if (queue_.empty()) return;
  std::unordered_set<std::wstring> removals;
  std::vector<std::wstring> lines;
  for (const auto& [change, dropped] : queue_) {
    if (dropped) continue;
    if (change.kind == 1) {
      removals.insert(PairKey(change.source, change.destination));
    } else {
      lines.push_back(RevertLine(change.source, change.destination));
    }
  }
  // A removal that cannot be written fails the push: the queue stays for the next one.
  RemoveLines(removals);
  if (!lines.empty()) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    std::int64_t time = static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
    const std::wstring prefix = keyPath_ + L"\\Mervik_" + EngineVersion();
    // Never into an existing script: a later time names a new one.
    while (registry::value_exists(HKEY_LOCAL_MACHINE, (prefix + std::to_wstring(time)).c_str(), nullptr)) ++time;
    const std::wstring subkey = prefix + std::to_wstring(time);
    const wchar_t* key = subkey.c_str();
    if (!registry::set_string(HKEY_LOCAL_MACHINE, key, nullptr, L"Package", REG_SZ)) WriteFailed(L"Default");
    const std::vector<wchar_t> data = MultiString(lines);
    if (!registry::set_raw(HKEY_LOCAL_MACHINE, key, kOperations, data.data(),
                           static_cast<DWORD>(data.size() * sizeof(wchar_t)), REG_MULTI_SZ)) {
      WriteFailed(kOperations);
    }
    const std::uint64_t stamp = static_cast<std::uint64_t>(time);
    const BYTE creation[8] = {BYTE(stamp), BYTE(stamp >> 8), BYTE(stamp >> 16), BYTE(stamp >> 24),
                              BYTE(stamp >> 32), BYTE(stamp >> 40), BYTE(stamp >> 48), BYTE(stamp >> 56)};
    if (!registry::set_raw(HKEY_LOCAL_MACHINE, key, L"CreationTime", creation, 8, REG_BINARY)) {
      WriteFailed(L"CreationTime");
    }
    const DWORD zero = 0;
    if (!registry::set_raw(HKEY_LOCAL_MACHINE, key, L"BootTimeout", &zero, 4, REG_DWORD)) WriteFailed(L"BootTimeout");
    if (!registry::set_raw(HKEY_LOCAL_MACHINE, key, L"TickTimeout", &zero, 4, REG_DWORD)) WriteFailed(L"TickTimeout");
    HKEY flushed = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &flushed) == ERROR_SUCCESS) {
      RegFlushKey(flushed);
      RegCloseKey(flushed);
    }
  }
  reload(true);
  queue_.clear();
  queuedPairs_.clear();
}

}  // namespace plx::repository
