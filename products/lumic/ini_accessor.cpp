#include "products/lumic/ini_accessor.h"

#include <algorithm>
#include <exception>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/paths/path_names.h"
#include "base/helpers/file_content.h"
#include "base/ini/file_access.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/files.h"
#include "platform/objects/handles.h"
#include "platform/machine/time/time.h"
#include "products/signed_footer/signed_footer.h"

namespace plx::lumic {

namespace {

constexpr DWORD kInvalidImageHash = 577;  // ERROR_INVALID_IMAGE_HASH
constexpr int kRegistryKeySet = 10;
constexpr DWORD kFirstPause = 100;
constexpr DWORD kLongestPause = 1000;

log::LogSite site(int line) { return log::LogSite("inil", "6C1D0B7E", line); }

int failure_level(bool as_errors) { return as_errors ? log::error : log::warning; }

bool is_missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool names_a_file(const std::wstring& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whole-file byte-range lock, released before the handle is closed.
class file_lock {
 public:
  file_lock(HANDLE file, bool exclusive) : file_(file) {
    OVERLAPPED overlapped{};
    if (!LockFileEx(file, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 0xFFFFFFFF, 0, &overlapped)) {
      throw exceptions::error(int(GetLastError()),
                              exclusive ? "couldn't obtain exclusive file lock" : "couldn't obtain shared file lock");
    }
  }
  ~file_lock() {
    OVERLAPPED overlapped{};
    UnlockFileEx(file_, 0, 0xFFFFFFFF, 0, &overlapped);
  }
  file_lock(const file_lock&) = delete;
  file_lock& operator=(const file_lock&) = delete;

 private:
  HANDLE file_;
};

class handle_closer {
 public:
  explicit handle_closer(HANDLE handle) : handle_(handle) {}
  ~handle_closer() { CloseHandle(handle_); }
  handle_closer(const handle_closer&) = delete;
  handle_closer& operator=(const handle_closer&) = delete;

 private:
  HANDLE handle_;
};

int code_of(const exceptions::detail::base& e, DWORD fallback) { return e.code() == -1 ? int(fallback) : e.code(); }

}  // namespace

std::shared_ptr<ini_accessor_intf> ini_accessor::factory::create() { return std::make_shared<ini_accessor>(); }

ini_accessor::open_result ini_accessor::open_file(const std::wstring& path, bool for_writing, bool quiet,
                                                  bool missing_ok, bool as_errors, std::int32_t attempts) {
  const wchar_t* verb = for_writing ? L"Save" : L"Load";
  DWORD pause = kFirstPause;
  DWORD error = 0;
  for (std::int32_t attempt = 0; attempts < 0 || attempt < attempts; ++attempt) {
    try {
      if (for_writing) files::create_directories(files::get_parent_directory(path));
      HANDLE file = CreateFileW(path.c_str(), for_writing ? GENERIC_WRITE | FILE_READ_ATTRIBUTES : GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                for_writing ? OPEN_ALWAYS : OPEN_EXISTING,
                                for_writing ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
      if (file != INVALID_HANDLE_VALUE) return {0, file};
      error = GetLastError();
      if (!quiet && !(missing_ok && is_missing(error))) {
        log::WriteFormatted(failure_level(as_errors), site(88), L"{} ini:'{}' failed, err:{}", verb, path, error);
      }
    } catch (const std::exception& e) {
      if (!quiet) {
        log::WriteFormatted(failure_level(as_errors), site(93), e, L"{} ini exception:'{}' failed, err:{}", verb, path,
                            error);
      }
      continue;
    }
    Sleep(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
  return {error, INVALID_HANDLE_VALUE};
}

load_result ini_accessor::load(const std::wstring& path, load_options options) {
  load_result result;
  try {
    if (!names_a_file(path)) {
      if (!options.quiet && !options.missing_ok) {
        log::WriteFormatted(options.as_errors ? log::error : log::info, site(112),
                            L"Load ini:'{}' failed, file not exist", path);
      }
      result.error = ERROR_FILE_NOT_FOUND;
      return result;
    }
    const open_result opened =
        open_file(path, false, options.quiet, options.missing_ok, options.as_errors, options.attempts);
    if (opened.handle == INVALID_HANDLE_VALUE) {
      result.error = opened.error;
      return result;
    }
    const handle_closer closer(opened.handle);
    std::vector<std::uint8_t> bytes;
    try {
      const file_lock lock(opened.handle, false);
      bytes = files::get_file_content(opened.handle);
    } catch (const std::exception& e) {
      if (!options.quiet)
        log::WriteFormatted(failure_level(options.as_errors), site(128), e, L"Load ini data:'{}' failed", path);
      result.error = ERROR_INVALID_DATA;
      return result;
    }
    // The footer is checked on the bytes just read, so what is parsed is what was verified.
    if (options.verify_signature) {
      DWORD reason = 0;
      bool valid = false;
      try {
        valid = verify_signed_buffer(kRegistryKeySet, bytes.data(), bytes.size());
      } catch (const exceptions::detail::base& e) {
        reason = DWORD(e.code());
      } catch (const std::exception&) {
        reason = ERROR_INVALID_DATA;
      }
      if (!valid) {
        if (!options.quiet) log::Error(site(143), L"Load ini:'{}' failed, invalid DSA ({})", path, reason);
        result.error = kInvalidImageHash;
        return result;
      }
    }
    try {
      auto ini = std::make_unique<ini::ini_file>();
      if (!ini->load_from_buffer(bytes)) {
        if (!options.quiet)
          log::WriteFormatted(failure_level(options.as_errors), site(152), L"Load ini data:'{}' failed, damaged", path);
        result.error = ERROR_INVALID_DATA;
        return result;
      }
      result.bytes = std::make_unique<std::vector<std::uint8_t>>(std::move(bytes));
      result.ini = std::move(ini);
    } catch (const std::exception& e) {
      if (!options.quiet)
        log::WriteFormatted(failure_level(options.as_errors), site(154), e, L"Load ini data:'{}' failed", path);
      result.error = ERROR_INVALID_DATA;
      return result;
    }
    result.ok = true;
    return result;
  } catch (const exceptions::detail::base& e) {
    if (!options.quiet)
      log::WriteFormatted(failure_level(options.as_errors), site(161), e, L"Load ini:'{}' failed", path);
    return {false, DWORD(code_of(e, ERROR_INVALID_DATA)), nullptr, nullptr};
  } catch (const std::exception& e) {
    if (!options.quiet)
      log::WriteFormatted(failure_level(options.as_errors), site(164), e, L"Load ini:'{}' failed", path);
    return {false, ERROR_INVALID_DATA, nullptr, nullptr};
  } catch (...) {
    return {false, ERROR_INVALID_DATA, nullptr, nullptr};
  }
}

save_result ini_accessor::save_content(const std::vector<std::uint8_t>& bytes, const std::wstring& path,
                                       save_options options) {
  try {
    const open_result opened = open_file(path, true, options.quiet, true, options.as_errors, options.attempts);
    if (opened.handle == INVALID_HANDLE_VALUE) return {false, opened.error};
    const handle_closer closer(opened.handle);
    try {
      const file_lock lock(opened.handle, true);
      // A flushed copy renamed over the file: a kill or a full disk leaves the old content whole.
      ini::detail::replace_file_content(opened.handle, path, bytes);
    } catch (const exceptions::detail::base& e) {
      if (!options.quiet) {
        log::WriteFormatted(failure_level(options.as_errors), site(183), e, L"Save ini data exception:'{}' failed",
                            path);
      }
      return {false, DWORD(code_of(e, ERROR_WRITE_FAULT))};
    }
    return {true, 0};
  } catch (const exceptions::detail::base& e) {
    if (!options.quiet)
      log::WriteFormatted(failure_level(options.as_errors), site(189), e, L"Save ini:'{}' failed", path);
    return {false, DWORD(code_of(e, ERROR_WRITE_FAULT))};
  } catch (const std::exception& e) {
    if (!options.quiet)
      log::WriteFormatted(failure_level(options.as_errors), site(192), e, L"Save ini:'{}' failed", path);
    return {false, ERROR_WRITE_FAULT};
  } catch (...) {
    return {false, ERROR_WRITE_FAULT};
  }
}

save_result ini_accessor::save(const ini::ini_file& ini, const std::wstring& path, save_options options) {
  std::vector<std::uint8_t> bytes;
  try {
    if (!ini.serialize(bytes)) {
      const DWORD error = GetLastError();
      if (!options.quiet) {
        log::WriteFormatted(failure_level(options.as_errors), site(205),
                            L"Save ini write to memory:'{}' failed, err:{}", path, error);
      }
      return {false, error};
    }
  } catch (const std::exception& e) {
    if (!options.quiet)
      log::WriteFormatted(failure_level(options.as_errors), site(211), e, L"Save ini:'{}' failed", path);
    return {false, ERROR_WRITE_FAULT};
  }
  return save_content(bytes, path, options);
}

}  // namespace plx::lumic
