// The USN cache: per file path, the USN the file had and a text the caller ties to its content, so that a file
// whose USN and text still match can be taken as unchanged without reading it again. The cache lives in
// memory and in the file "usn_cache.tsv" of a folder (docs/formats/usn-cache.md). No operation raises: every
// failure is one log entry (component "usnca") and leaves the cache as it was before the failing step.
//
// Thread safety: none; one thread uses a cache at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/base/types.h"

namespace plx::usn {

struct UsnCacheEntry {
  std::wstring text;
  std::uint64_t usn = 0;
  bool operator==(const UsnCacheEntry&) const = default;
};

class UsnCache {
 public:
  using entries_type = std::map<std::wstring, UsnCacheEntry>;  // paths compared code unit by code unit

  // Adds the entries of the folder's cache file (the file's entry wins over one already held). Lines of files
  // that no longer exist are skipped; a malformed line stops the loading, keeping the lines before it.
  void Load(const std::wstring& folder);
  // Writes every entry to the folder's cache file through a temporary file that then replaces it.
  void Save(const std::wstring& folder) const;
  // Stores the text with the file's USN after writing a close record; marks the file trusted through the USN
  // tracker driver when asked. Nothing is stored when the USN cannot be read.
  void UpdateFile(const std::wstring& path, HANDLE handle, const std::wstring& text, bool mark_trusted);
  // True when the path has an entry whose text equals `text` ignoring ASCII letter case and whose USN is the
  // file's current one.
  bool IsUnchanged(const std::wstring& path, const std::wstring& text) const;

  const entries_type& entries() const noexcept { return entries_; }

 private:
  entries_type entries_;
};

}  // namespace plx::usn
