// The resources of one image file: a flat directory of {type, name, language, bytes} read from a PE file's
// resource section or from the .plxrsrc blob of one of our ELF modules, and the lookups FindResourceW needs.
//
// Every offset and length is checked while the image is parsed; once built an image is immutable and shared
// (shared_ptr) by the module it belongs to and by callers holding resource pointers. The decoded string tables
// are cached behind a mutex. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform::detail {

struct resource_key {
  bool is_name = false;
  WORD id = 0;
  std::wstring name;  // upper-cased

  // A type or name as the API receives it: MAKEINTRESOURCE values, "#123" or a name.
  static resource_key from_api(LPCWSTR value);
  bool matches(const resource_key& other) const;
};

struct resource_entry {
  resource_key type;
  resource_key name;
  WORD language = 0;
  const std::uint8_t* data = nullptr;
  DWORD size = 0;
};

class resource_image {
 public:
  // Takes ownership of the bytes that `entries` point into.
  resource_image(std::vector<std::uint8_t> bytes, std::vector<resource_entry> entries)
      : bytes_(std::move(bytes)), entries_(std::move(entries)) {}
  resource_image(const resource_image&) = delete;
  resource_image& operator=(const resource_image&) = delete;

  bool empty() const { return entries_.empty(); }
  const std::vector<resource_entry>& entries() const { return entries_; }

  // Finds a resource; `language` 0 picks by Windows' fallback order (the thread's UI language, its neutral form, neutral,
  // English, then any). Returns nullptr with the Windows error (1812..1815) in `error`.
  const resource_entry* find(const resource_key& type, const resource_key& name, WORD language,
                             DWORD& error) const;

  // The 16 strings of an RT_STRING block as wide text, decoded once; nullptr when the block is malformed.
  const std::vector<std::wstring>* string_block(const resource_entry& entry) const;

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<resource_entry> entries_;
  mutable std::mutex strings_mutex_;
  mutable std::map<const resource_entry*, std::unique_ptr<std::vector<std::wstring>>> strings_;
};

// Parsers. Each returns ERROR_SUCCESS and the image, or ERROR_BAD_EXE_FORMAT for malformed input.
DWORD parse_resource_blob(std::vector<std::uint8_t> blob, std::shared_ptr<const resource_image>& out);
// PE32 and PE32+ files; an image without a resource directory gives an empty image.
DWORD parse_pe_resources(std::vector<std::uint8_t> file, std::shared_ptr<const resource_image>& out);
// The bytes of a named ELF section (ELF32/ELF64, little-endian). ERROR_SUCCESS with `found` false when the
// file is valid ELF without that section.
DWORD read_elf_section(int fd, const char* section_name, std::vector<std::uint8_t>& out, bool& found);

// Reads the resources of an image file at a host path: a PE file or an ELF file (whose .plxrsrc section, if
// any, holds the resources). ERROR_FILE_NOT_FOUND / ERROR_ACCESS_DENIED for files that cannot be opened,
// ERROR_BAD_EXE_FORMAT for files that are neither or are malformed.
DWORD load_resource_image(const std::filesystem::path& host, std::shared_ptr<const resource_image>& out);

inline bool is_int_resource(const void* p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

}  // namespace plx::platform::detail
