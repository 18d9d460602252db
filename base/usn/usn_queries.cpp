#include "base/usn/usn_queries.h"

#include <cstring>

#include "base/root/brand.h"
#include "base/root/files/file_handles.h"
#include "base/root/queries/system_queries.h"
#include "base/root/tracker/usn_tracker.h"
#include "framework/exceptions/exceptions.h"
#include "platform/services/devices/devices.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/files/files.h"
#include "platform/volumes/usn_journal.h"

namespace plx::usn {
namespace {

constexpr DWORD reply_size = 1088;

class scoped_handle {
 public:
  explicit scoped_handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~scoped_handle() { close(); }
  scoped_handle(const scoped_handle&) = delete;
  scoped_handle& operator=(const scoped_handle&) = delete;
  HANDLE get() const { return handle_; }
  void reset(HANDLE handle) {
    close();
    handle_ = handle;
  }

 private:
  void close() {
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  HANDLE handle_;
};

// The base library's record of a borrowed handle, freed (not closed) at the end.
class borrowed_record {
 public:
  explicit borrowed_record(HANDLE handle) {
    if (root::BorrowFileHandle(handle, &record_) != 0 || !record_) {
      throw exceptions::error("Unable to convert Win32 API handle to the plxCmnOS handle!");
    }
  }
  ~borrowed_record() { root::CloseFile(record_); }
  borrowed_record(const borrowed_record&) = delete;
  borrowed_record& operator=(const borrowed_record&) = delete;
  root::FileHandleRecord* get() const { return record_; }

 private:
  root::FileHandleRecord* record_ = nullptr;
};

// "\\.\C:" for a path on drive C: the volume as a device.
std::wstring volume_device_path(const std::wstring& path) {
  wchar_t mount_point[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(path.c_str(), mount_point, MAX_PATH + 1)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"Unable to retrieve volume path from directory '{}'!", path);
  }
  std::wstring volume = mount_point;
  if (!volume.empty() && volume.back() == L'\\') volume.pop_back();
  return L"\\\\.\\" + volume;
}

[[noreturn]] void create_journal_and_fail(const std::wstring& path) {
  const std::wstring volume = volume_device_path(path);
  scoped_handle device(CreateFileW(volume.c_str(), FILE_WRITE_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
  if (device.get() == INVALID_HANDLE_VALUE) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"Unable to open volume '{}'!", volume);
  }
  CREATE_USN_JOURNAL_DATA create{journal_maximum_size, journal_allocation_delta};
  DWORD returned = 0;
  if (!DeviceIoControl(device.get(), FSCTL_CREATE_USN_JOURNAL, &create, sizeof(create), nullptr, 0, &returned,
                       nullptr)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            L"Unable to create journal on volume '{}'!", volume);
  }
  // The journal answers from the next query on.
  throw exceptions::error(exceptions::error_formatted, ERROR_JOURNAL_NOT_ACTIVE, L"Unable to get USN of the file '{}'!",
                          path);
}

}  // namespace

std::uint64_t GetFileUsn(const std::wstring& path, HANDLE handle, bool write_close_record) {
  scoped_handle opened;
  if (handle == INVALID_HANDLE_VALUE) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                              L"Unable to open file '{}'!", path);
    }
    opened.reset(file);
    handle = file;
  }
  const borrowed_record record(handle);
  const HANDLE file = root::RecordHandle(record.get());

  alignas(8) BYTE reply[reply_size];
  DWORD returned = 0;
  DWORD error = ERROR_SUCCESS;
  std::uint64_t usn = 0;
  bool have_usn = false;
  if (write_close_record) {
    if (DeviceIoControl(file, FSCTL_WRITE_USN_CLOSE_RECORD, nullptr, 0, reply, reply_size, &returned, nullptr)) {
      if (returned >= sizeof(USN)) {
        std::memcpy(&usn, reply, sizeof(usn));
        have_usn = true;
      }
    } else if (GetLastError() == ERROR_JOURNAL_NOT_ACTIVE) {
      error = ERROR_JOURNAL_NOT_ACTIVE;
    }
  }
  if (!have_usn && error == ERROR_SUCCESS) {
    if (!DeviceIoControl(file, FSCTL_READ_FILE_USN_DATA, nullptr, 0, reply, reply_size, &returned, nullptr)) {
      error = GetLastError();
    } else if (returned < sizeof(USN_RECORD_V2)) {
      error = ERROR_CALL_NOT_IMPLEMENTED;
    } else {
      USN_RECORD_V2 data;
      std::memcpy(&data, reply, sizeof(data));
      usn = static_cast<std::uint64_t>(data.Usn);
    }
  }
  if (error == ERROR_JOURNAL_NOT_ACTIVE) create_journal_and_fail(path);
  if (error == ERROR_SUCCESS && usn != 0) return usn;
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error), L"Unable to get USN of the file '{}'!",
                          path);
}

void MarkFileTrusted(HANDLE handle) {
  wchar_t name[17];
  root::MakeBrandedName(root::BrandPrefix(), name, 17, L"USNTracker");
  HANDLE device = INVALID_HANDLE_VALUE;
  const DWORD opened = root::OpenDevice(&device, name);
  if (opened == ERROR_FILE_NOT_FOUND) return;  // the driver is not installed
  if (opened != ERROR_SUCCESS) throw exceptions::error(static_cast<int>(opened), "Unable to open USN driver!");
  const scoped_handle close_device(device);
  const borrowed_record record(handle);
  root::UsnTrackerTarget target;
  target.record = record.get();
  const DWORD marked = root::UsnTrackerMark(device, &target);
  if (marked != ERROR_SUCCESS) throw exceptions::error(static_cast<int>(marked), "Unable to set trusted flag to USN!");
}

}  // namespace plx::usn
