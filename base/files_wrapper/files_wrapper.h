// The files object: the file-system functions of plx::files behind an interface, so that components created
// through the object-instance framework reach the file system through an object a test can replace.
//
// Results: operations answering a code give 0 on success, else the thread's last error (or the code of the
// error the forwarded function threw); the others throw what the function they forward to throws.
//
// Thread safety: stateless; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "platform/base/types.h"

namespace plx::files {

// Options of remove_directory and of the enumerations.
enum wrapper_options : std::uint32_t {
  option_recursive = 0x1,
  option_follow_reparse_points = 0x2,  // remove_directory: enter directory links instead of removing them
  option_skip_directories = 0x4,       // enumerations: report files only
  option_standard_information = 0x8,   // enumeration with callback: the standard find level
};

class IFilesWrapper {
 public:
  virtual ~IFilesWrapper() = default;

  // True when the attributes can be read and do not mark a directory.
  virtual bool file_exists(const std::wstring& path) = 0;
  virtual DWORD copy_file(const std::wstring& source, const std::wstring& target, bool overwrite,
                          std::uint8_t retries) = 0;
  // `attempts` as for plx::files::move_file.
  virtual DWORD move_file(const std::wstring& source, const std::wstring& target, std::uint16_t attempts,
                          bool replace) = 0;
  virtual DWORD delete_file(const std::wstring& path, unsigned attempts) = 0;
  // Schedules the deletion at the next reboot.
  virtual DWORD delete_file_at_reboot(const std::wstring& path) = 0;
  virtual bool directory_exists(const std::wstring& path) = 0;
  virtual DWORD create_directories(const std::wstring& path) = 0;
  // option_recursive and option_follow_reparse_points; one attempt.
  virtual DWORD remove_directory(const std::wstring& path, std::uint32_t options) = 0;
  virtual std::vector<std::uint8_t> get_file_content(const std::wstring& path) = 0;
  // Read under a shared byte-range lock, so that it never sees a locked writer's half-written file.
  virtual std::vector<std::uint8_t> get_file_content_with_lock(const std::wstring& path) = 0;
  // `disposition` is a plx::files::content_disposition.
  virtual void set_file_content(const std::wstring& path, const void* data, std::size_t length, DWORD disposition) = 0;
  virtual void set_file_content(const std::wstring& path, const std::vector<std::uint8_t>& data,
                                DWORD disposition) = 0;
  // Without `overwrite` an existing file gives 80 and is left as it was.
  virtual DWORD set_file_content_with_lock(const std::wstring& path, const void* data, std::size_t length,
                                           bool overwrite) = 0;
  virtual DWORD set_file_content_with_lock(const std::wstring& path, const std::vector<std::uint8_t>& data,
                                           bool overwrite) = 0;
  virtual std::wstring get_temp_folder() = 0;
  // An empty folder means the temporary folder.
  virtual std::wstring get_unique_file_name(const std::wstring& folder, const std::wstring& prefix,
                                            const std::wstring& extension) = 0;
  // Seconds since 1970-01-01.
  virtual std::uint64_t get_file_write_time_seconds(const std::wstring& path) = 0;
  // The file time (100-ns intervals since 1601-01-01).
  virtual std::uint64_t get_file_write_time(const std::wstring& path) = 0;
  virtual std::uint64_t get_file_creation_time_seconds(const std::wstring& path) = 0;
  // Full paths of every entry (mask "*").
  virtual std::vector<std::wstring> enum_directory(const std::wstring& folder, bool recursive) = 0;
  // option_skip_directories.
  virtual std::vector<std::wstring> enum_directory(const std::wstring& folder, const std::wstring& mask,
                                                   bool recursive, std::uint32_t options) = 0;
  // option_recursive, option_skip_directories and option_standard_information.
  virtual void enum_directory(const std::wstring& folder, const std::wstring& mask, const enum_callback& callback,
                              std::uint32_t options) = 0;
};

class CFilesWrapper final : public IFilesWrapper {
 public:
  class Factory {
   public:
    virtual ~Factory() = default;
    virtual std::shared_ptr<IFilesWrapper> Create() const { return std::make_shared<CFilesWrapper>(); }
  };

  bool file_exists(const std::wstring& path) override;
  DWORD copy_file(const std::wstring& source, const std::wstring& target, bool overwrite,
                  std::uint8_t retries) override;
  DWORD move_file(const std::wstring& source, const std::wstring& target, std::uint16_t attempts,
                  bool replace) override;
  DWORD delete_file(const std::wstring& path, unsigned attempts) override;
  DWORD delete_file_at_reboot(const std::wstring& path) override;
  bool directory_exists(const std::wstring& path) override;
  DWORD create_directories(const std::wstring& path) override;
  DWORD remove_directory(const std::wstring& path, std::uint32_t options) override;
  std::vector<std::uint8_t> get_file_content(const std::wstring& path) override;
  std::vector<std::uint8_t> get_file_content_with_lock(const std::wstring& path) override;
  void set_file_content(const std::wstring& path, const void* data, std::size_t length, DWORD disposition) override;
  void set_file_content(const std::wstring& path, const std::vector<std::uint8_t>& data, DWORD disposition) override;
  DWORD set_file_content_with_lock(const std::wstring& path, const void* data, std::size_t length,
                                   bool overwrite) override;
  DWORD set_file_content_with_lock(const std::wstring& path, const std::vector<std::uint8_t>& data,
                                   bool overwrite) override;
  std::wstring get_temp_folder() override;
  std::wstring get_unique_file_name(const std::wstring& folder, const std::wstring& prefix,
                                    const std::wstring& extension) override;
  std::uint64_t get_file_write_time_seconds(const std::wstring& path) override;
  std::uint64_t get_file_write_time(const std::wstring& path) override;
  std::uint64_t get_file_creation_time_seconds(const std::wstring& path) override;
  std::vector<std::wstring> enum_directory(const std::wstring& folder, bool recursive) override;
  std::vector<std::wstring> enum_directory(const std::wstring& folder, const std::wstring& mask, bool recursive,
                                           std::uint32_t options) override;
  void enum_directory(const std::wstring& folder, const std::wstring& mask, const enum_callback& callback,
                      std::uint32_t options) override;
};

}  // namespace plx::files
