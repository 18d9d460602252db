#include "packages/extractor/pkg_extractor.h"

#include <algorithm>
#include <cstring>

#include "base/files/paths/fs_redirection.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "packages/files/disk_file.h"
#include "packages/exefilter/exe_filter.h"
#include "packages/files/safe_names.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

constexpr std::uint32_t kBadPackage = 0xA002;
constexpr std::uint32_t kWritePiece = 0x400000;

const log::LogSite kSite("pkgext", "7B3E5A21", __LINE__);

}  // namespace

std::uint32_t PkgExtractor::Open(const std::wstring& path) {
  Close();
  {
    files::fs_redirection_auto redirection;
    file_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    log::Error(kSite, L"PkgExtractor::Open: CreateFile({}) failed, code {}", path, FormatErrorCode(std::int32_t(error)));
    return error;
  }
  owns_file_ = true;
  return Map(path);
}

std::uint32_t PkgExtractor::Open(HANDLE held, const std::wstring& path) {
  Close();
  if (held == INVALID_HANDLE_VALUE || held == nullptr) return ERROR_INVALID_HANDLE;
  file_ = held;
  owns_file_ = false;
  return Map(path);
}

std::uint32_t PkgExtractor::Map(const std::wstring& path) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file_, &size) || size.QuadPart > LONGLONG{UINT32_MAX}) {
    Close();
    log::Error(kSite, L"PkgExtractor::Open: Can't use large file {}", path);
    return kBadPackage;
  }
  if (size.QuadPart == 0) {
    Close();
    log::Error(kSite, L"PkgExtractor::Open: Can't use empty file {}", path);
    return kBadPackage;
  }
  mapping_ = CreateFileMappingW(file_, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
  if (!mapping_) {
    const DWORD error = GetLastError();
    Close();
    log::Error(kSite, L"PkgExtractor::Open: CreateFileMapping({}) failed, error {}", path, error);
    return kBadPackage;
  }
  view_ = static_cast<std::uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_COPY, 0, 0, 0));
  if (!view_) {
    const DWORD error = GetLastError();
    Close();
    log::Error(kSite, L"PkgExtractor::Open: MapViewOfFile({}) failed, error {}", path, error);
    return kBadPackage;
  }
  size_ = static_cast<std::uint32_t>(size.QuadPart);
  if (size_ < 4 || std::memcmp(view_, "HLEN", 4) != 0) {
    log::Error(kSite, L"PkgExtractor::Open: file '{}' doesnt have specific header", path);
    return kBadPackage;
  }
  return 0;
}

std::uint32_t PkgExtractor::ExtractToFile(const wchar_t* target, std::uint64_t offset, std::uint64_t length, bool decode,
                                          std::uint32_t options) {
  if (!target) return ERROR_INVALID_PARAMETER;
  if (!view_ || offset > UINT32_MAX || length > UINT32_MAX - offset || offset + length > size_) return kBadPackage;
  // The view holds decoded bytes where an entry was decoded: only that same request may use them again.
  bool already_decoded = false;
  for (const DecodedRange& range : decoded_) {
    if (offset >= range.offset + range.length || range.offset >= offset + length) continue;
    if (decode && range.intact && range.offset == offset && range.length == length && range.options == options) {
      already_decoded = true;
      continue;
    }
    log::Error(kSite, L"PkgExtractor::ExtractToFile: bytes of {} were decoded for another entry", target);
    return kBadPackage;
  }
  CUFile file;
  {
    files::fs_redirection_auto redirection;
    if (!file.Create(target)) return file.LastError();
  }
  std::uint8_t* bytes = view_ + offset;
  const auto count = static_cast<std::uint32_t>(length);
  try {
    if (decode && !already_decoded) {
      decoded_.push_back({offset, length, options, false});
      FilterExecutable(options, bytes, count);
      decoded_.back().intact = true;
    }
  } catch (const exceptions::error&) {
    file.Close();
    log::Error(kSite, L"PkgExtractor::ExtractToFile: failed while decoding PE file {}", target);
    return kBadPackage;
  } catch (const std::exception&) {
    const DWORD error = GetLastError();
    file.Close();
    log::Error(kSite, L"PkgExtractor::ExtractToFile exception while decoding PE file {}, code {}", target,
               FormatErrorCode(std::int32_t(error)));
    return kBadPackage;
  }
  std::uint32_t written = 0;
  while (written < count) {
    std::uint32_t put = 0;
    file.Write(bytes + written, std::min(count - written, kWritePiece), &put);
    if (put == 0) break;
    written += put;
  }
  if (!file.IsOpen()) return ERROR_INVALID_HANDLE;
  const DWORD error = file.LastError();
  file.Close();
  if (written != count) return error != 0 ? error : ERROR_DISK_FULL;
  return 0;
}

std::uint32_t PkgExtractor::ExtractEntry(const std::wstring& folder, const PackageEntry& entry) {
  // The name comes from the package: it must stay a file of the target folder.
  if (!IsSafeFileName(entry.name)) {
    log::Error(kSite, L"PkgExtractor::ExtractEntry: file name '{}' leaves its folder", entry.name);
    return ERROR_INVALID_NAME;
  }
  const std::wstring target = files::combine_path(folder, entry.name);
  return ExtractToFile(target.c_str(), entry.offset, entry.length, entry.IsFiltered(), entry.FilterFlags());
}

void PkgExtractor::Close() {
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  if (file_ != INVALID_HANDLE_VALUE && owns_file_) CloseHandle(file_);
  owns_file_ = false;
  view_ = nullptr;
  mapping_ = nullptr;
  file_ = INVALID_HANDLE_VALUE;
  size_ = 0;
  decoded_.clear();
}

}  // namespace plx::mervik
