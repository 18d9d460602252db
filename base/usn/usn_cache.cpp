#include "base/usn/usn_cache.h"

#include <cctype>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/helpers/file_content.h"
#include "base/helpers/string_helpers.h"
#include "base/log/front_end.h"
#include "base/usn/usn_queries.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/base/errors.h"
#include "platform/files/file_operations.h"
#include "platform/volumes/usn_journal.h"
#include "platform/files/files.h"

namespace plx::usn {
namespace {

#define USN_SITE ::plx::log::LogSite("usnca", "5A3C0E71", __LINE__)

constexpr const wchar_t* cache_file_name = L"\\usn_cache.tsv";

bool is_existing_file(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An unsigned 64-bit number in the base its prefix gives ("0x" hexadecimal, a leading 0 octal, else decimal).
// Signs, blanks and anything after the digits make the field malformed.
std::uint64_t parse_usn(const std::string& field) {
  if (field.empty() || !std::isdigit(static_cast<unsigned char>(field.front()))) {
    throw std::invalid_argument("USN cache number is malformed: '" + field + "'");
  }
  std::size_t consumed = 0;
  const unsigned long long value = std::stoull(field, &consumed, 0);
  if (consumed != field.size()) throw std::invalid_argument("USN cache number is malformed: '" + field + "'");
  return value;
}

bool equal_ignoring_ascii_case(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  const auto fold = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

template <class Body>
void logging_failures(int error_level_for_inactive_journal, Body&& body) {
  try {
    body();
  } catch (const exceptions::error& e) {
    const int level = e.code() == static_cast<int>(ERROR_JOURNAL_NOT_ACTIVE) ? error_level_for_inactive_journal
                                                                           : log::level::error;
    log::WriteFormatted(level, USN_SITE, "{} (0x{:08X})", e.what(), static_cast<std::uint32_t>(e.code()));
  } catch (const std::exception& e) {
    log::Error(USN_SITE, "{}", e.what());
  }
}

}  // namespace

void UsnCache::Load(const std::wstring& folder) {
  logging_failures(log::level::error, [&] {
    const std::wstring path = folder + cache_file_name;
    if (!is_existing_file(path)) return;
    const std::vector<std::uint8_t> content = files::get_file_content(path);
    const std::string_view text(reinterpret_cast<const char*>(content.data()), content.size());
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      start = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      fields.clear();
      strings::SplitInto(fields, true, line, "\t");
      if (fields.size() < 3) throw exceptions::error(ERROR_INVALID_DATA, "USN cache data are malformed!");
      std::wstring file = strings::FromUtf8(fields[2].data(), fields[2].size());
      if (!is_existing_file(file)) continue;
      const std::uint64_t usn = parse_usn(fields[1]);
      entries_[std::move(file)] = UsnCacheEntry{strings::FromUtf8(fields[0].data(), fields[0].size()), usn};
    }
    log::Info(USN_SITE, "USN cache loaded from the disk.");
  });
}

void UsnCache::Save(const std::wstring& folder) const {
  logging_failures(log::level::error, [&] {
    const std::wstring path = folder + cache_file_name;
    const std::wstring temporary = path + L".tmp";
    std::string text;
    for (const auto& [file, entry] : entries_) {
      text += strings::to_narrow_utf8(entry.text);
      text += fmt::format("\t0x{:016x}\t", entry.usn);
      text += strings::to_narrow_utf8(file);
      text += "\r\n";
    }
    HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      throw exceptions::error(static_cast<int>(GetLastError()), "Unable to write USN cache to the disk!");
    }
    DWORD written = 0;
    bool ok = text.empty() || (WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                               written == text.size());
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // Flushed before the move so that a crash never leaves a cache file that is only partly written.
    if (ok && !FlushFileBuffers(out)) {
      ok = false;
      error = GetLastError();
    }
    if (!CloseHandle(out) && ok) {
      ok = false;
      error = GetLastError();
    }
    if (!ok) throw exceptions::error(static_cast<int>(error), "Unable to write USN cache to the disk!");
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw exceptions::error(static_cast<int>(GetLastError()), "Unable to save USN cache to the disk!");
    }
    log::Info(USN_SITE, "USN cache successfully saved to the disk.");
  });
}

void UsnCache::UpdateFile(const std::wstring& path, HANDLE handle, const std::wstring& text, bool mark_trusted) {
  logging_failures(log::level::notice, [&] {
    const std::uint64_t usn = GetFileUsn(path, handle, true);
    entries_[path] = UsnCacheEntry{text, usn};
    if (mark_trusted) MarkFileTrusted(handle);
  });
}

bool UsnCache::IsUnchanged(const std::wstring& path, const std::wstring& text) const {
  try {
    const auto found = entries_.find(path);
    if (found == entries_.end() || !equal_ignoring_ascii_case(found->second.text, text)) return false;
    return GetFileUsn(path, INVALID_HANDLE_VALUE, false) == found->second.usn;
  } catch (...) {
    return false;
  }
}

}  // namespace plx::usn
