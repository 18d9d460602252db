// A whole INI file in memory: the root section (whose subsections are the top-level sections) and the
// encoding the file was read in, which saving keeps. A new file is empty and UTF-16LE.
//
// The file operations throw nothing: they return false and leave the Windows error code in the thread's
// last error (0 on success). Loads hold a shared byte-range lock on the whole file while reading; saves an
// exclusive one while writing, and replace the file by a flushed copy, so that a failed or interrupted save
// leaves the previous content whole. Both wait for the lock without a time limit; opening retries sharing
// violations for 5000 ms.
//
// Thread safety: no lock of its own; one thread at a time per object. Different objects, threads and
// processes coordinate on one file through its byte-range locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ini/ini_section.h"
#include "base/ini/ini_text.h"
#include "platform/base/types.h"

namespace plx::ini {

class ini_file : public ini_section {
 public:
  ini_encoding encoding() const { return encoding_; }
  void set_encoding(ini_encoding encoding) { encoding_ = encoding; }

  // Opens `path` for reading, locks it shared, reads and parses it. On failure the tree is kept as it was
  // (ERROR_FILE_NOT_FOUND for a missing file, ERROR_FILE_TOO_LARGE from 2 GiB on, ERROR_FILE_CORRUPT for a
  // damaged text).
  bool load(const std::wstring& path);
  // Reads the whole content of an open file from offset 0 and parses it; no lock is taken.
  bool load_from_handle(HANDLE file);
  // Clears the tree, takes the encoding from the byte-order mark and parses the text. False with
  // ERROR_FILE_CORRUPT and an empty tree for a damaged text (a section path deeper than k_max_section_depth).
  bool load_from_buffer(const void* bytes, std::size_t length);
  bool load_from_buffer(const std::vector<std::uint8_t>& bytes) { return load_from_buffer(bytes.data(), bytes.size()); }

  // Replaces `out` with the encoded text, in the file's own encoding for `ini_encoding::own`. False with
  // ERROR_INVALID_PARAMETER and an empty buffer for an encoding that is none of 1, 2, 3.
  bool serialize(std::vector<std::uint8_t>& out, ini_encoding encoding = ini_encoding::own) const;
  bool save_to_buffer(std::vector<std::uint8_t>& out) const { return serialize(out); }

  // Creates the file when missing, locks it exclusively and replaces its content.
  bool save(const std::wstring& path) const;
  // Writes the serialised file over an open file's content from offset 0 and sets its end; no lock is taken.
  bool save_to_handle(HANDLE file) const;
  // As save_to_handle, but a failing write throws plx::exceptions::error ("set_file_content").
  bool write_to(HANDLE file) const;

 private:
  ini_encoding encoding_ = ini_encoding::utf16_le;
};

using IniDocument = ini_file;

}  // namespace plx::ini
