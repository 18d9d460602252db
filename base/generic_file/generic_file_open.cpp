// Opening, adopting and closing: how each kind of object comes to be and goes.
#include "base/generic_file/generic_file.h"
#include "base/generic_file/window_geometry.h"
#include "platform/windows.h"

namespace plx::root {
namespace {

// The open flags of the file layer for an access value, a variant, the sharing flag and the options.
DWORD open_flags_for(signed char access, int variant, bool sharing, DWORD options) {
  DWORD flags = 0;
  if (variant != 0) {
    flags = kOpenRead | kOpenWrite;
    if (variant > 0) flags |= kOpenCreate | kOpenDelete;
    if (variant == -1) flags |= kOpenCreate | kOpenIf | kOpenDelete;
    if (variant <= -2) flags |= kOpenIf;
  } else if (access == CGenericFile::access_read_write) {
    flags = kOpenRead | kOpenWrite;
  } else if (access == CGenericFile::access_read_attributes) {
    flags = kOpenRead | kOpenWriteAttributesIfAllowed;
  } else if (access == CGenericFile::access_read) {
    flags = kOpenRead;
  } else {
    flags = kOpenReadAttributes;
  }
  flags |= sharing ? kOpenShareAll : kOpenShareRead;
  if (options & CGenericFile::open_backup_semantics) flags |= kOpenBackup;
  if (options & CGenericFile::open_retry_through_driver) flags |= kOpenDriverFallback;
  if (options & CGenericFile::open_delete_access) flags |= kOpenDelete;
  if (options & CGenericFile::open_delete_on_close) flags |= kOpenDeleteOnClose;
  const DWORD hint = (options >> 8) & 7;
  if (hint >= 4) flags |= OpenHint(hint);
  const DWORD native = (options >> 16) & 3;
  if (native == 1) flags |= kOpenWaitOplockBreak;
  if (native == 2) flags |= kOpenFailOnOplockBreak;
  return flags;
}

DWORD attributes_of(FileHandleRecord* record, DWORD* attributes) {
  FileInformation info{};
  const DWORD error = QueryFileInformation(record, &info, 0);
  *attributes = error == ERROR_SUCCESS ? info.attributes : INVALID_FILE_ATTRIBUTES;
  return error;
}

}  // namespace

CGenericFile::CGenericFile() = default;

CGenericFile::CGenericFile(const wchar_t* path) {
  if (path) path_ = path;
  last_error_ = Open(access_read_attributes, 0, true, 0);
}

CGenericFile::~CGenericFile() { Close(); }

void CGenericFile::Reset() {
  path_.clear();
  sharing_ = true;
  access_ = access_read;
  memory_block_ = has_data_ = block_not_owned_ = false;
  strategy_ = 0;
  options_ = 0;
  writable_window_ = delete_on_close_ = read_ahead_done_ = false;
  position_ = window_start_ = size_ = 0;
  record_ = nullptr;
  window_ = nullptr;
  window_length_ = window_capacity_ = preferred_window_ = map_count_ = range_levels_ = 0;
  attributes_ = 0xFFFFFFFF;
  last_error_ = 0;
  parent_ = nullptr;
  parent_offset_ = 0;
  notification_ = nullptr;
  notification_data_ = nullptr;
  reader_ = nullptr;
  reader_data_ = nullptr;
  cache_.reset();
  view_address_ = nullptr;
  view_ = {};
  control_ = nullptr;
  control_data_ = nullptr;
}

void CGenericFile::AttachMemory(void* memory, DWORD size, bool writable) {
  Close();
  memory_block_ = has_data_ = block_not_owned_ = true;
  access_ = writable ? access_read_write : access_read_attributes;
  writable_window_ = writable;
  window_ = static_cast<BYTE*>(memory);
  window_length_ = window_capacity_ = size;
  size_ = size;
  attributes_ = FILE_ATTRIBUTE_NORMAL;
}

DWORD CGenericFile::AttachHandle(const FileHandleRecord* record) {
  Close();
  if (!record) return last_error_ = error_bad_arguments;
  if (record->not_a_handle) return last_error_ = ERROR_INVALID_HANDLE;
  // The object keeps a record of its own that borrows the handle: the caller's record stays the caller's.
  if (const DWORD error = BorrowFileHandle(RecordHandle(record), &record_)) return last_error_ = error;
  has_data_ = true;
  access_ = access_read;
  sharing_ = true;
  if (attributes_ == 0xFFFFFFFF || attributes_ == 0x80000000) attributes_of(record_, &attributes_);
  size_ = GetFileSize64(record_);
  if (size_ == ~0ull) {
    size_ = 0;
    return last_error_ = ERROR_INVALID_HANDLE;
  }
  return last_error_ = ERROR_SUCCESS;
}

void CGenericFile::AttachRange(CGenericFile* parent, DWORD offset_low, DWORD offset_high, DWORD length_low,
                               DWORD length_high, control_callback control, void* user_data) {
  Close();
  parent_ = parent;
  parent_offset_ = ULONGLONG(offset_high) << 32 | offset_low;
  size_ = ULONGLONG(length_high) << 32 | length_low;
  control_ = control;
  control_data_ = user_data;
  has_data_ = true;
}

void CGenericFile::SetCustomReader(custom_reader reader, void* user_data) {
  reader_ = reader;
  reader_data_ = user_data;
}

void CGenericFile::SetIoNotification(io_notification notification, void* user_data) {
  notification_ = notification;
  notification_data_ = user_data;
}

DWORD CGenericFile::Open(signed char access, int variant, bool sharing, DWORD options) {
  const std::wstring path = path_;
  Close();
  path_ = path;
  const DWORD error = open_record(access, variant, sharing, options);
  if (error != ERROR_SUCCESS) {
    Close();
    path_ = path;
  }
  last_error_ = error;
  return error;
}

DWORD CGenericFile::open_record(signed char access, int variant, bool sharing, DWORD options) {
  if (path_.empty()) return error_bad_arguments;
  if (variant == 0) {
    if (attributes_ == 0xFFFFFFFF) GetAttributes(path_.c_str(), &attributes_);
    if (attributes_ != 0xFFFFFFFF && (attributes_ & FILE_ATTRIBUTE_DEVICE)) return error_device_item;
    if ((options & open_read_only) && access == access_read_attributes) access = access_read;
    if ((options & open_no_data_access) && (access == access_read_attributes || access == access_read)) {
      access = access_none;
    }
  } else {
    access = access_read_write;
  }
  const DWORD error = OpenFile(path_.c_str(), open_flags_for(access, variant, sharing, options), &record_);
  if (error != ERROR_SUCCESS) return error;
  access_ = access;
  sharing_ = sharing;
  options_ = options;
  delete_on_close_ = options & open_delete_on_close;
  has_data_ = true;
  position_ = 0;
  if (attributes_ == 0xFFFFFFFF || attributes_ == 0x80000000) attributes_of(record_, &attributes_);
  const bool directory = attributes_ != 0xFFFFFFFF && (attributes_ & FILE_ATTRIBUTE_DIRECTORY);
  if (access == access_read_attributes && !directory) SetTimes();
  size_ = 0;
  if (!directory && (variant == 0 || variant <= -2)) {
    size_ = GetFileSize64(record_);
    if (size_ == ~0ull) return GetLastError();
  }
  writable_window_ = options & open_writable_window;
  if (size_ <= whole_content_limit && access <= access_read_attributes) {
    strategy_ = strategy_whole_content;
  } else if (options & open_private_buffer) {
    strategy_ = strategy_private_buffer;
  }
  if ((options & open_map_whole) && !(strategy_ & strategy_whole_content) && size_ > 0) {
    if (size_ > window_geometry::k_largest_window) return error_window_too_large;
    strategy_ |= strategy_whole_map;
    preferred_window_ = DWORD(window_geometry::round_up(size_));
    const bool mapped = Map(0, 0);
    strategy_ &= BYTE(~strategy_whole_map);
    if (!mapped) return last_error_;
  }
  return ERROR_SUCCESS;
}

void CGenericFile::Close() {
  if (parent_) {
    while (range_levels_ > 0) Unmap();
  }
  map_count_ = 0;
  release_window();
  if (record_) {
    // A kept handle now belongs to the caller: the record goes, the handle stays open.
    if (options_ & open_keep_handle) record_->borrowed = 1;
    CloseFile(record_);
  }
  if (control_) control_(this, 0, nullptr, 0, control_data_);
  std::wstring path = std::move(path_);
  Reset();
  path_ = std::move(path);
}

DWORD CGenericFile::SetTimes() {
  if (!record_) return last_error_ = ERROR_INVALID_HANDLE;
  // All ones tells the system to leave the last-access time as it is.
  const FILETIME keep{0xFFFFFFFF, 0xFFFFFFFF};
  return last_error_ = SetFileTime(RecordHandle(record_), nullptr, &keep, nullptr) ? ERROR_SUCCESS : GetLastError();
}

bool CGenericFile::Exists() const {
  if (memory_block_ || path_.empty()) return false;
  if (record_) return true;
  DWORD attributes = 0;
  if (GetAttributes(path_.c_str(), &attributes) != ERROR_SUCCESS) return false;
  return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace plx::root
