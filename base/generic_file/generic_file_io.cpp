// Seeking, reading, writing and resizing, for every kind of object.
#include <algorithm>

#include "base/generic_file/generic_file.h"
#include "base/generic_file/guarded_copy.h"
#include "platform/windows.h"

namespace plx::root {
namespace {

DWORD set_end_of_file(FileHandleRecord* record, ULONGLONG size) {
  LARGE_INTEGER to{};
  to.QuadPart = LONGLONG(size);
  const HANDLE handle = RecordHandle(record);
  if (!SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

bool CGenericFile::Seek(DWORD offset_low, LONG offset_high, DWORD origin) {
  const LONGLONG distance = LONGLONG(ULONGLONG(DWORD(offset_high)) << 32 | offset_low);
  LONGLONG base = 0;
  switch (origin) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = LONGLONG(position_); break;
    case FILE_END: base = LONGLONG(size_); break;
    default: return fail(error_bad_arguments);
  }
  const LONGLONG target = base + distance;
  if ((distance < 0 && target > base) || target < 0) return fail(ERROR_NEGATIVE_SEEK);
  if (parent_) {
    // The parent moves (and with it its window); the range takes its view of the parent's state.
    const ULONGLONG at = parent_offset_ + ULONGLONG(target);
    const bool moved = parent_->Seek(DWORD(at), LONG(at >> 32), FILE_BEGIN);
    copy_back_from_parent();
    return moved;
  }
  position_ = ULONGLONG(target);
  if (map_count_ > 0 && !memory_block_ && !is_range() && position_ < size_ &&
      (position_ < window_start_ || position_ >= window_start_ + window_length_)) {
    const DWORD error = place_window(position_);
    if (error != ERROR_SUCCESS) return fail(error);
  }
  return true;
}

DWORD CGenericFile::notify(void* buffer, DWORD done, DWORD requested, ULONGLONG position, DWORD error) {
  if (!notification_) return done;
  return notification_(buffer, done, requested, position, error, notification_data_);
}

bool CGenericFile::read_window(void* buffer, DWORD* length) {
  DWORD remaining = DWORD(std::min<ULONGLONG>(*length, size_ - position_));
  auto* out = static_cast<BYTE*>(buffer);
  DWORD done = 0;
  while (remaining > 0) {
    if (position_ < window_start_ || position_ >= window_start_ + window_length_) {
      const DWORD error = place_window(position_);
      if (error != ERROR_SUCCESS) {
        *length = done;
        return fail(error);
      }
    }
    const DWORD chunk = DWORD(std::min<ULONGLONG>(remaining, window_start_ + window_length_ - position_));
    if (!guarded_copy(out + done, window_ + (position_ - window_start_), chunk)) {
      *length = done;
      return fail(ERROR_READ_FAULT);
    }
    done += chunk;
    remaining -= chunk;
    position_ += chunk;
  }
  *length = done;
  return true;
}

bool CGenericFile::range_read(void* buffer, DWORD* length) {
  const DWORD wanted = DWORD(std::min<ULONGLONG>(*length, size_ - position_));
  DWORD done = 0;
  DWORD error = ERROR_SUCCESS;
  if (reader_) {
    done = std::min(reader_(buffer, position_, wanted, &error, reader_data_), wanted);
  } else {
    const ULONGLONG at = parent_offset_ + position_;
    done = wanted;
    if (!parent_->Seek(DWORD(at), LONG(at >> 32), FILE_BEGIN) || parent_->read_raw(buffer, &done) != ERROR_SUCCESS) {
      error = parent_->LastError();
    }
    copy_back_from_parent();
    *length = done;
    return error == ERROR_SUCCESS;
  }
  position_ += done;
  *length = done;
  if (error != ERROR_SUCCESS) return fail(error);
  return true;
}

void CGenericFile::copy_back_from_parent() {
  const ULONGLONG at = parent_->position_;
  position_ = at > parent_offset_ ? at - parent_offset_ : 0;
  map_count_ = parent_->map_count_;
  last_error_ = parent_->last_error_;
  // The parent's window, clipped to the range, in the range's offsets.
  const ULONGLONG from = std::max(parent_->window_start_, parent_offset_);
  const ULONGLONG to = std::min(parent_->window_start_ + parent_->window_length_, parent_offset_ + size_);
  if (parent_->window_ && from < to) {
    window_ = parent_->window_ + (from - parent_->window_start_);
    window_start_ = from - parent_offset_;
    window_length_ = DWORD(to - from);
  } else {
    window_ = nullptr;
    window_start_ = 0;
    window_length_ = 0;
  }
}

DWORD CGenericFile::read_raw(void* buffer, DWORD* length) {
  if (!has_data_) {
    *length = 0;
    return last_error_ = ERROR_INVALID_HANDLE;
  }
  if (*length == 0) return last_error_ = ERROR_SUCCESS;
  if (position_ >= size_) {
    *length = 0;
    return last_error_ = ERROR_HANDLE_EOF;
  }
  if (is_range()) return range_read(buffer, length) ? ERROR_SUCCESS : last_error_;
  if (memory_block_ || map_count_ > 0) return read_window(buffer, length) ? ERROR_SUCCESS : last_error_;
  DWORD done = 0;
  const DWORD error = plx::root::ReadAt(record_, buffer, position_, *length, &done);
  position_ += done;
  *length = done;
  if (error != ERROR_SUCCESS) return last_error_ = error;
  if (done == 0) return last_error_ = ERROR_HANDLE_EOF;
  return ERROR_SUCCESS;
}

bool CGenericFile::Read(void* buffer, DWORD* length) {
  if (!length) return fail(error_bad_arguments);
  const DWORD requested = *length;
  const ULONGLONG start = position_;
  const DWORD error = read_raw(buffer, length);
  *length = notify(buffer, *length, requested, start, error);
  return error == ERROR_SUCCESS;
}

bool CGenericFile::ReadAt(DWORD offset_low, DWORD offset_high, void* buffer, DWORD length) {
  if (!Seek(offset_low, LONG(offset_high), FILE_BEGIN)) return false;
  const ULONGLONG start = position_;
  DWORD done = length;
  const DWORD error = read_raw(buffer, &done);
  done = notify(buffer, done, length, start, error);
  if (done != length) return fail(ERROR_READ_FAULT);
  last_error_ = ERROR_SUCCESS;
  return true;
}

bool CGenericFile::write_window(const void* buffer, DWORD length) {
  const auto* in = static_cast<const BYTE*>(buffer);
  const bool direct = memory_block_ || (view_address_ && writable_window_);
  if (!direct) {
    // Buffered and read-only windows: the file takes the bytes; the window keeps what it overlaps.
    DWORD written = 0;
    const DWORD error = plx::root::WriteAt(record_, in, position_, length, &written);
    if (error != ERROR_SUCCESS) return fail(error);
    const ULONGLONG from = std::max(position_, window_start_);
    const ULONGLONG to = std::min(position_ + length, window_start_ + window_length_);
    if (window_ && !view_address_ && from < to) {
      std::copy(in + (from - position_), in + (to - position_), window_ + (from - window_start_));
    }
    if (cache_) cache_->Update(in, position_, length);
    position_ += length;
    return true;
  }
  if (memory_block_ && !writable_window_) return fail(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  while (done < length) {
    if (position_ < window_start_ || position_ >= window_start_ + window_length_) {
      const DWORD error = place_window(position_);
      if (error != ERROR_SUCCESS) return fail(error);
    }
    const DWORD chunk = DWORD(std::min<ULONGLONG>(length - done, window_start_ + window_length_ - position_));
    if (!guarded_copy(window_ + (position_ - window_start_), in + done, chunk)) return fail(ERROR_WRITE_FAULT);
    done += chunk;
    position_ += chunk;
  }
  return true;
}

bool CGenericFile::Write(const void* buffer, DWORD* length) {
  if (!length) return fail(error_bad_arguments);
  if (*length == 0) return true;
  if (is_range()) {
    if (!control_) return fail(ERROR_CALL_NOT_IMPLEMENTED);
    const DWORD error = control_(this, 1, buffer, ULONGLONG(*length), control_data_);
    if (error != ERROR_SUCCESS) return fail(error);
    position_ += *length;
    return true;
  }
  if (!has_data_) return fail(ERROR_INVALID_HANDLE);
  const bool windowed = memory_block_ || map_count_ > 0;
  if (windowed) {
    if (position_ > size_ || *length > size_ - position_) return fail(ERROR_INVALID_PARAMETER);
    return write_window(buffer, *length);
  }
  DWORD written = 0;
  const DWORD error = plx::root::WriteAt(record_, buffer, position_, *length, &written);
  position_ += written;
  size_ = std::max(size_, position_);
  *length = written;
  if (error != ERROR_SUCCESS) return fail(error);
  return true;
}

DWORD CGenericFile::SetSize(DWORD size_low, DWORD size_high) {
  const ULONGLONG requested = ULONGLONG(size_high) << 32 | size_low;
  const ULONGLONG size = requested == at_position ? position_ : requested;
  if (size == size_) return last_error_ = ERROR_SUCCESS;
  if (is_range()) {
    if (!control_) return last_error_ = ERROR_CALL_NOT_IMPLEMENTED;
    const DWORD error = control_(this, 2, nullptr, size, control_data_);
    if (error == ERROR_SUCCESS) size_ = size;
    return last_error_ = error;
  }
  if (memory_block_) {
    // A caller's block is never grown.
    if (size > size_) return last_error_ = ERROR_INVALID_PARAMETER;
    size_ = size;
    window_length_ = DWORD(size);
    position_ = 0;
    return last_error_ = ERROR_SUCCESS;
  }
  if (!record_) return last_error_ = ERROR_INVALID_PARAMETER;
  const bool mapped = map_count_ > 0;
  release_window();
  DWORD error = set_end_of_file(record_, size);
  const ULONGLONG now = GetFileSize64(record_);
  if (now != ~0ull) size_ = now;
  position_ = 0;
  if (mapped) {
    const DWORD map_error = place_window(0);
    if (error == ERROR_SUCCESS) error = map_error;
  }
  return last_error_ = error;
}

}  // namespace plx::root
