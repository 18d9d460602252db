// The window over the content: where it lies, how each strategy fills it, and the Map/Unmap/GetView levels.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/generic_file/generic_file.h"
#include "base/generic_file/window_geometry.h"
#include "platform/windows.h"

namespace plx::root {

namespace {

// Reads [offset, offset + length) into `buffer` through the file layer; 30 on a short read.
DWORD read_exactly(FileHandleRecord* record, BYTE* buffer, ULONGLONG offset, ULONGLONG length) {
  while (length > 0) {
    const DWORD chunk = DWORD(std::min<ULONGLONG>(length, 1u << 30));
    DWORD done = 0;
    const DWORD error = ReadAt(record, buffer, offset, chunk, &done);
    if (error != ERROR_SUCCESS) return error;
    if (done == 0) return ERROR_READ_FAULT;
    buffer += done;
    offset += done;
    length -= done;
  }
  return ERROR_SUCCESS;
}

DWORD read_for_cache(void* context, BYTE* buffer, ULONGLONG offset, DWORD length, DWORD* done) {
  *done = 0;
  auto* record = static_cast<FileHandleRecord*>(context);
  while (*done < length) {
    DWORD n = 0;
    const DWORD error = ReadAt(record, buffer + *done, offset + *done, length - *done, &n);
    if (error != ERROR_SUCCESS) return error;
    if (n == 0) break;
    *done += n;
  }
  return ERROR_SUCCESS;
}

}  // namespace

DWORD CGenericFile::read_into_window(ULONGLONG from, ULONGLONG to) {
  if (from >= to) return ERROR_SUCCESS;
  BYTE* target = window_ + (from - window_start_);
  if (cache_ && cache_->Serves(from, to - from)) {
    return cache_->Fill(target, from, DWORD(to - from), read_for_cache, record_);
  }
  return read_exactly(record_, target, from, to - from);
}

void CGenericFile::release_window() {
  if (memory_block_) return;
  if (parent_) {
    // A range's window is the parent's: only the view of it goes.
    window_ = nullptr;
    window_length_ = window_capacity_ = 0;
    window_start_ = 0;
    return;
  }
  if (view_address_) {
    UnmapView(view_address_, 0, &view_);
    view_address_ = nullptr;
    view_ = {};
  } else if (window_ && (strategy_ & strategy_whole_content)) {
    delete[] window_;
  } else if (window_) {
    VirtualFree(window_, 0, MEM_RELEASE);
  }
  window_ = nullptr;
  window_length_ = window_capacity_ = 0;
  window_start_ = 0;
}

DWORD CGenericFile::place_window(ULONGLONG offset) {
  if (memory_block_) return ERROR_SUCCESS;
  if (!record_) return ERROR_INVALID_HANDLE;
  if (strategy_ & strategy_whole_content) {
    if (window_) return ERROR_SUCCESS;
    auto* buffer = new (std::nothrow) BYTE[size_ ? size_ : 1];
    if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
    const DWORD error = read_exactly(record_, buffer, 0, size_);
    if (error != ERROR_SUCCESS) {
      delete[] buffer;
      return error;
    }
    window_ = buffer;
    window_start_ = 0;
    window_length_ = window_capacity_ = DWORD(size_);
    return ERROR_SUCCESS;
  }
  if (size_ == 0) return ERROR_SUCCESS;
  if (offset >= size_) offset = size_ - 1;
  if (preferred_window_ == 0) preferred_window_ = window_geometry::default_window();
  const ULONGLONG preferred = preferred_window_;
  ULONGLONG start = window_geometry::align_down(offset);
  ULONGLONG length = preferred;
  if (start + preferred >= size_) {
    // Near the end the window moves back by whole granules, so that it keeps its size where the file allows.
    start = size_ > preferred ? window_geometry::align_down(size_ - preferred) : 0;
    length = size_ - start;
  }
  if (strategy_ & strategy_private_buffer) return fill_private(start, DWORD(length));
  release_window();
  const DWORD error = MapView(writable_window_ ? kViewReadWrite : kViewRead, record_, &view_address_, SIZE_T(length),
                              start, &view_);
  if (error != ERROR_SUCCESS) {
    const DWORD unit = window_geometry::read_unit();
    if (preferred_window_ <= unit) return error;
    strategy_ |= strategy_private_buffer;
    preferred_window_ = unit;
    return place_window(offset);
  }
  window_ = static_cast<BYTE*>(view_address_);
  window_start_ = start;
  window_length_ = window_capacity_ = DWORD(length);
  return ERROR_SUCCESS;
}

DWORD CGenericFile::fill_private(ULONGLONG start, DWORD length) {
  if (!window_ || window_capacity_ < length) {
    release_window();
    const DWORD capacity = DWORD(window_geometry::round_up(length));
    window_ = static_cast<BYTE*>(VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!window_) return ERROR_NOT_ENOUGH_MEMORY;
    window_capacity_ = capacity;
    window_start_ = start;
    window_length_ = 0;
  }
  // The part of the old window that the new one still covers moves into place; only the rest is read.
  const ULONGLONG old_start = window_start_;
  const ULONGLONG old_end = window_start_ + window_length_;
  const ULONGLONG new_end = start + length;
  const ULONGLONG keep_start = std::max(old_start, start);
  const ULONGLONG keep_end = std::min(old_end, new_end);
  ULONGLONG read_from = start;
  ULONGLONG read_to = new_end;
  if (keep_start < keep_end) {
    std::memmove(window_ + (keep_start - start), window_ + (keep_start - old_start), keep_end - keep_start);
    if (keep_start == start) {
      read_from = keep_end;
    } else {
      read_to = keep_start;
    }
  }
  window_start_ = start;
  window_length_ = 0;
  DWORD error = read_into_window(read_from, read_to);
  if (error == ERROR_SUCCESS && keep_start < keep_end && keep_start != start && keep_end < new_end) {
    error = read_into_window(keep_end, new_end);
  }
  if (error != ERROR_SUCCESS) return error;
  window_length_ = length;
  return ERROR_SUCCESS;
}

bool CGenericFile::Map(DWORD offset_low, DWORD offset_high) {
  const ULONGLONG requested = ULONGLONG(offset_high) << 32 | offset_low;
  const ULONGLONG offset = requested == at_position ? position_ : requested;
  if (is_range()) {
    if (reader_ || !parent_) return fail(ERROR_CALL_NOT_IMPLEMENTED);
    const ULONGLONG at = parent_offset_ + position_;
    const ULONGLONG in_parent = parent_offset_ + std::min(offset, size_);
    const bool mapped = parent_->Seek(DWORD(at), LONG(at >> 32), FILE_BEGIN) &&
                        parent_->Map(DWORD(in_parent), DWORD(in_parent >> 32));
    if (mapped) ++range_levels_;
    copy_back_from_parent();
    return mapped;
  }
  if (!has_data_) return fail(ERROR_INVALID_HANDLE);
  if (map_count_ == 0) {
    const DWORD error = place_window(offset);
    if (error != ERROR_SUCCESS) return fail(error);
  }
  ++map_count_;
  return true;
}

bool CGenericFile::Unmap() {
  if (parent_) {
    // Only the levels this range asked for go; the parent's own stay.
    if (range_levels_ == 0) return fail(error_bad_arguments);
    --range_levels_;
    parent_->Unmap();
    copy_back_from_parent();
    return true;
  }
  if (map_count_ == 0) return fail(error_bad_arguments);
  --map_count_;
  if (is_range()) return true;
  if (map_count_ == 0) release_window();
  return true;
}

BYTE* CGenericFile::GetWritableView(DWORD length) {
  if (length == 0 || map_count_ == 0) {
    last_error_ = error_bad_arguments;
    return nullptr;
  }
  if (size_ == 0) {
    last_error_ = error_empty_object;
    return nullptr;
  }
  if (size_ < length) {
    last_error_ = ERROR_HANDLE_EOF;
    return nullptr;
  }
  if (parent_) {
    BYTE* view = parent_->GetWritableView(DWORD(parent_offset_ + length));
    copy_back_from_parent();  // the parent's window may have moved
    return view ? view + parent_offset_ : nullptr;
  }
  if (window_start_ == 0 && window_length_ >= length) return window_;
  if (length > preferred_window_) {
    const ULONGLONG rounded = window_geometry::round_up(length);
    if (rounded > window_geometry::k_largest_window) {
      last_error_ = error_window_too_large;
      return nullptr;
    }
    preferred_window_ = DWORD(rounded);
  }
  if (!(strategy_ & strategy_private_buffer)) release_window();
  const DWORD error = place_window(0);
  if (error != ERROR_SUCCESS || window_start_ != 0 || window_length_ < length) {
    last_error_ = error != ERROR_SUCCESS ? error : ERROR_READ_FAULT;
    return nullptr;
  }
  return window_;
}

const BYTE* CGenericFile::GetView(DWORD length) { return GetWritableView(length); }

DWORD CGenericFile::SetWindowSize(ULONGLONG size) {
  if (memory_block_ || (is_range() && !reader_)) return last_error_ = ERROR_CALL_NOT_IMPLEMENTED;
  const ULONGLONG rounded = window_geometry::round_up(size);
  if (rounded > 0xFFFFFFFFull) return last_error_ = error_window_too_large;
  const DWORD previous = preferred_window_;
  preferred_window_ = DWORD(rounded);
  if (map_count_ == 0 || is_range()) return last_error_ = ERROR_SUCCESS;
  const ULONGLONG at = window_start_;
  release_window();
  if (place_window(at) != ERROR_SUCCESS) {
    preferred_window_ = previous;
    release_window();
    place_window(at);
    return last_error_ = error_window_too_large;
  }
  return last_error_ = ERROR_SUCCESS;
}

}  // namespace plx::root
