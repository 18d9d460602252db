// Careful access to the INI files of the installed-products registry, which installers, updaters and the
// products' services of the family read and write at the same time: opening with bounded retries and growing
// pauses (100 ms doubling to 1000 ms), a shared whole-file lock while a file is read and an exclusive one
// while it is written, and an optional check of the file's signed footer (key set 10) before it is trusted.
// The check is made on the very bytes that are then parsed, read once under the shared lock.
//
// The operations never throw: they answer with an ok flag and a Windows error code, and log what failed
// (component "inil") unless told to be quiet.
//
// Thread safety: no state; any thread of any process. Processes order their accesses through the locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ini/ini_file.h"
#include "platform/base/types.h"

namespace plx::lumic {

struct load_options {
  bool verify_signature = false;
  std::int32_t attempts = 3;  // -1: until an open succeeds
  bool as_errors = false;     // failures are logged as errors, else as warnings
  bool missing_ok = false;    // a missing file (errors 2 and 3) is not logged
  bool quiet = false;
};

struct save_options {
  std::int32_t attempts = 3;
  bool as_errors = false;
  bool quiet = false;
};

struct load_result {
  bool ok = false;
  DWORD error = 0;
  std::unique_ptr<ini::ini_file> ini;                // present only on success
  std::unique_ptr<std::vector<std::uint8_t>> bytes;  // the file as read, only on success
};

struct save_result {
  bool ok = false;
  DWORD error = 0;
};

class ini_accessor_intf {
 public:
  virtual ~ini_accessor_intf() = default;
  virtual load_result load(const std::wstring& path, load_options options) = 0;
  // Makes `bytes` the whole new content of the file, creating it and its folders when missing.
  virtual save_result save_content(const std::vector<std::uint8_t>& bytes, const std::wstring& path,
                                   save_options options) = 0;
  // Serialises `ini` in the encoding it was loaded with and writes it as save_content does.
  virtual save_result save(const ini::ini_file& ini, const std::wstring& path, save_options options) = 0;
};

class ini_accessor final : public ini_accessor_intf {
 public:
  class factory {
   public:
    virtual ~factory() = default;
    virtual std::shared_ptr<ini_accessor_intf> create();
  };

  struct open_result {
    DWORD error = 0;
    HANDLE handle = nullptr;  // INVALID_HANDLE_VALUE when the open failed
  };

  load_result load(const std::wstring& path, load_options options) override;
  save_result save_content(const std::vector<std::uint8_t>& bytes, const std::wstring& path,
                           save_options options) override;
  save_result save(const ini::ini_file& ini, const std::wstring& path, save_options options) override;

  static open_result open_file(const std::wstring& path, bool for_writing, bool quiet, bool missing_ok, bool as_errors,
                               std::int32_t attempts);
};

}  // namespace plx::lumic
