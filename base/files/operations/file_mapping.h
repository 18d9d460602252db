// A read-only mapping of a whole file into memory: open (or attach a handle), create the mapping, map the
// view, close. An empty file maps to no memory and a length of 0.
//
// Failures throw plx::exceptions::error with the Windows error code; a file of 4 GiB or more throws
// plx::strings::narrowing_error when its view is mapped.
// Thread safety: one object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace plx::files {

class file_mapping {
 public:
  file_mapping() = default;
  ~file_mapping();
  file_mapping(const file_mapping&) = delete;
  file_mapping& operator=(const file_mapping&) = delete;

  // Opens an existing file for reading (sharing read and delete); closes what was open before.
  void open(const std::wstring& path);
  // Takes ownership of an open file handle (close() closes it).
  void attach(HANDLE file);
  // Creates the read-only mapping of the whole file (replacing an earlier one).
  void create_mapping();
  // Maps the whole mapping; returns the mapped length.
  std::size_t map();
  // Unmaps the view, closes the mapping and the file.
  void close();

  const void* data() const { return view_; }
  std::size_t size() const { return view_length_; }
  // The view's length; unmapped: error "Unable to retrieve size of unmapped view!".
  std::size_t checked_size() const;
  // `length` bytes at `offset` of the view, checked against it: outside it, error 5 "Unable to read outside
  // of the mapped view!"; unmapped: "Unable to retrieve pointer of the unmapped view!".
  const std::uint8_t* pointer(std::uint64_t offset, std::uint64_t length) const;
  bool mapped() const { return mapped_; }

 private:
  void close_mapping();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  std::uint64_t mapped_size_ = 0;
  DWORD protection_ = 0x02;  // PAGE_READONLY
  bool has_mapping_ = false;
  void* view_ = nullptr;
  std::size_t view_length_ = 0;
  bool mapped_ = false;
  bool empty_ = false;  // the mapped file is empty: no mapping object, a view of length 0
};

}  // namespace plx::files
