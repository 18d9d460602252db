// The root library's file object: one interface for reading, writing, seeking, resizing and memory-mapping
// a disk file, an adopted handle, a caller's memory block or a range of another file object, with a movable
// window over the content (a mapped view, a private buffer, or the whole content in one heap buffer),
// read-ahead and caller-supplied callbacks. Operations return Windows error codes (0 for success) or a
// boolean, and keep the last error in the object; nothing is thrown. 64-bit offsets are passed as low and
// high halves.
//
// Thread safety: an object belongs to one thread at a time; nothing is locked inside. The switch-off of the
// driver's read-ahead is process-wide.
#pragma once

#include <memory>
#include <string>

#include "base/generic_file/block_cache.h"
#include "base/root/files/file_handles.h"
#include "base/root/files/file_views.h"
#include "platform/base/types.h"

namespace plx::root {

class CGenericFile {
 public:
  // After each Read and ReadAt: the buffer, the bytes done and requested, the start position, the error (0 on
  // success) and the user data; the result is the count reported to the caller.
  using io_notification = DWORD (*)(void* buffer, DWORD done, DWORD requested, ULONGLONG position, DWORD error,
                                    void* user_data);
  // Reads for a range object in place of its parent: returns the bytes read and sets the error.
  using custom_reader = DWORD (*)(void* buffer, ULONGLONG position, DWORD length, DWORD* error, void* user_data);
  // Control of a range object: operation 0 close, 1 write (data, length at position), 2 set size (value).
  using control_callback = DWORD (*)(CGenericFile* range, int operation, const void* data, ULONGLONG value,
                                     void* user_data);

  // Access values of Open.
  static constexpr signed char access_read_write = 1;
  static constexpr signed char access_read_attributes = 0;
  static constexpr signed char access_read = -1;
  static constexpr signed char access_none = -2;

  // Open options.
  static constexpr DWORD open_map_whole = 0x1;
  static constexpr DWORD open_private_buffer = 0x2;
  static constexpr DWORD open_backup_semantics = 0x4;
  static constexpr DWORD open_read_only = 0x8;
  static constexpr DWORD open_writable_window = 0x10;
  static constexpr DWORD open_retry_through_driver = 0x20;
  static constexpr DWORD open_delete_access = 0x40;
  static constexpr DWORD open_delete_on_close = 0x80;
  static constexpr DWORD open_keep_handle = 0x2000;
  static constexpr DWORD open_no_data_access = 0x100000;

  // Error codes of this object beyond those the platform names.
  static constexpr DWORD error_bad_arguments = 160;
  static constexpr DWORD error_empty_object = 132;
  static constexpr DWORD error_device_item = 42006;
  static constexpr DWORD error_window_too_large = 42057;

  static constexpr DWORD whole_content_limit = 4096;
  static constexpr ULONGLONG at_position = ~0ull;

  struct range {
    ULONGLONG offset;
    ULONGLONG length;
  };

  CGenericFile();
  // Opens `path` with access 0, variant 0, sharing on and no options; the result is the last error.
  explicit CGenericFile(const wchar_t* path);
  virtual ~CGenericFile();
  CGenericFile(const CGenericFile&) = delete;
  CGenericFile& operator=(const CGenericFile&) = delete;

  void Reset();
  void SetPath(const std::wstring& path) { path_ = path; }
  const std::wstring& Path() const { return path_; }
  DWORD LastError() const { return last_error_; }
  void SetLastError(DWORD error) { last_error_ = error; }

  // A view of a caller's memory block; never owned, never grown.
  void AttachMemory(void* memory, DWORD size, bool writable);
  // Adopts the open handle of `record` without owning it (the record too stays the caller's).
  DWORD AttachHandle(const FileHandleRecord* record);
  // A range [offset, offset + length) of `parent`; writes and size changes go to `control` (else 120).
  void AttachRange(CGenericFile* parent, DWORD offset_low, DWORD offset_high, DWORD length_low, DWORD length_high,
                   control_callback control = nullptr, void* user_data = nullptr);
  void SetCustomReader(custom_reader reader, void* user_data);
  void SetIoNotification(io_notification notification, void* user_data);
  // A cache for the private-buffer window's fills; dropped at Close.
  void SetBlockCache(std::unique_ptr<CBlockCache> cache) { cache_ = std::move(cache); }
  CBlockCache* BlockCache() const { return cache_.get(); }

  DWORD Open(signed char access, int variant, bool sharing, DWORD options);
  void Close();

  bool Seek(DWORD offset_low, LONG offset_high, DWORD origin);
  bool Read(void* buffer, DWORD* length);
  bool ReadAt(DWORD offset_low, DWORD offset_high, void* buffer, DWORD length);
  bool Write(const void* buffer, DWORD* length);
  // All ones: the current position.
  DWORD SetSize(DWORD size_low, DWORD size_high);
  DWORD SetWindowSize(ULONGLONG size);
  // All ones: at the position.
  bool Map(DWORD offset_low, DWORD offset_high);
  bool Unmap();
  // The first `length` bytes of a mapped object.
  const BYTE* GetView(DWORD length);
  BYTE* GetWritableView(DWORD length);
  // Read-ahead of the mapped content: the given ranges (file offsets) or, with none, the whole object.
  DWORD Prefetch(const range* ranges = nullptr, DWORD count = 0);
  DWORD SetTimes();
  bool Exists() const;

  ULONGLONG Size() const { return size_; }
  ULONGLONG Position() const { return position_; }
  bool IsMemoryBlock() const { return memory_block_; }
  bool IsMapped() const { return map_count_ > 0; }
  bool HasHandle() const { return record_ != nullptr; }
  HANDLE Handle() const { return RecordHandle(record_); }
  // The handle record of a disk file or an adopted handle; null for memory blocks and ranges.
  FileHandleRecord* HandleRecord() const { return record_; }
  // True for a disk file this object opened sharing reading only: nobody can write it while it is open.
  bool DeniesWriters() const { return record_ && !record_->borrowed && !sharing_; }
  DWORD Attributes() const { return attributes_; }
  // Window strategy bits: 1 private buffer, 2 whole file mapped by the open, 4 whole content in the heap.
  BYTE WindowStrategy() const { return strategy_; }
  ULONGLONG WindowStart() const { return window_start_; }
  DWORD WindowLength() const { return window_length_; }
  DWORD PreferredWindowSize() const { return preferred_window_; }

  // The driver's read-ahead is switched off for the process once it answers "not supported".
  static bool DriverReadAheadSwitchedOff();
  static void ResetDriverReadAhead();

 private:
  static constexpr BYTE strategy_private_buffer = 0x1;
  static constexpr BYTE strategy_whole_map = 0x2;
  static constexpr BYTE strategy_whole_content = 0x4;

  bool fail(DWORD error) {
    last_error_ = error;
    return false;
  }
  bool is_range() const { return parent_ != nullptr || reader_ != nullptr; }
  DWORD open_record(signed char access, int variant, bool sharing, DWORD options);
  // The window over [offset, ...) per strategy; 0 or the error.
  DWORD place_window(ULONGLONG offset);
  DWORD fill_private(ULONGLONG start, DWORD length);
  DWORD read_into_window(ULONGLONG from, ULONGLONG to);
  void release_window();
  DWORD read_raw(void* buffer, DWORD* length);
  bool read_window(void* buffer, DWORD* length);
  bool write_window(const void* buffer, DWORD length);
  bool range_read(void* buffer, DWORD* length);
  DWORD notify(void* buffer, DWORD done, DWORD requested, ULONGLONG position, DWORD error);
  // Takes the parent's position less the range's offset, its window clipped to the range, its map count and
  // its last error.
  void copy_back_from_parent();

  std::wstring path_;
  bool sharing_ = true;
  signed char access_ = access_read;
  bool memory_block_ = false;
  bool has_data_ = false;
  bool block_not_owned_ = false;
  BYTE strategy_ = 0;
  DWORD options_ = 0;
  bool writable_window_ = false;
  bool delete_on_close_ = false;
  bool read_ahead_done_ = false;
  ULONGLONG position_ = 0;
  ULONGLONG window_start_ = 0;
  ULONGLONG size_ = 0;
  FileHandleRecord* record_ = nullptr;
  BYTE* window_ = nullptr;
  DWORD window_length_ = 0;
  DWORD window_capacity_ = 0;
  DWORD preferred_window_ = 0;
  DWORD map_count_ = 0;
  DWORD range_levels_ = 0;  // the Map levels a range holds of its parent (its map count is the parent's)
  DWORD attributes_ = 0xFFFFFFFF;  // not read yet
  DWORD last_error_ = 0;
  CGenericFile* parent_ = nullptr;
  ULONGLONG parent_offset_ = 0;
  io_notification notification_ = nullptr;
  void* notification_data_ = nullptr;
  custom_reader reader_ = nullptr;
  void* reader_data_ = nullptr;
  std::unique_ptr<CBlockCache> cache_;
  // The mapped view of the window, with its section.
  void* view_address_ = nullptr;
  ViewRecord view_{};
  void* control_data_ = nullptr;
  control_callback control_ = nullptr;

};

}  // namespace plx::root
