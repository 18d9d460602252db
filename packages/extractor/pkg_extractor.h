// PkgExtractor: writes single entries of a package file to disk. The package is mapped read-only with
// copy-on-write pages; a transformed executable ("DIFFPE", "DIFFPE2") is decoded in the private copy by the
// executable filter and written from there, so the package file itself never changes. Failures are codes
// (0xA002 for a bad package, range or image), logged with the tag "pkgext"; nothing is thrown to callers.
//
// A decoded entry stays decoded in the view: asking for it again writes the decoded bytes without filtering
// twice, and any other request that touches decoded bytes is refused (0xA002).
//
// Threading: a plain object of one thread at a time (kept with a held package for the run, or on the stack).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packages/formats/package_file.h"
#include "platform/windows.h"

namespace plx::mervik {

class PkgExtractor {
 public:
  PkgExtractor() = default;
  ~PkgExtractor() { Close(); }
  PkgExtractor(const PkgExtractor&) = delete;
  PkgExtractor& operator=(const PkgExtractor&) = delete;

  // 0; the system's code when the file cannot be opened; 0xA002 otherwise. A file without the `HLEN` head
  // gives 0xA002 but stays mapped until Close.
  std::uint32_t Open(const std::wstring& path);
  // The same over a file already open for reading (a package held since its check), named `path` in the log;
  // the handle stays the caller's and must outlive the extractor's use of it.
  std::uint32_t Open(HANDLE held, const std::wstring& path);
  // Writes [offset, offset + length) of the package to `target` (created or truncated), decoded with the
  // filter's option bits when `decode` is set. 0; 87 for a null target; 0xA002 when nothing is open, the
  // range is not inside the file or the filter fails; 6 when the target is not open; the target's error
  // (112 when it has none) when fewer bytes were written; the target's error when it cannot be created.
  std::uint32_t ExtractToFile(const wchar_t* target, std::uint64_t offset, std::uint64_t length, bool decode,
                              std::uint32_t options);
  // The entry under its own name in `folder`, decoded when it is stored transformed; 123 when the name is not
  // one plain file name of that folder, else as ExtractToFile.
  std::uint32_t ExtractEntry(const std::wstring& folder, const PackageEntry& entry);
  void Close();

 private:
  struct DecodedRange {
    std::uint64_t offset;
    std::uint64_t length;
    std::uint32_t options;
    bool intact;  // false once the filter failed over it: the bytes are neither stored nor decoded
  };

  std::uint32_t Map(const std::wstring& path);

  std::uint8_t* view_ = nullptr;
  std::uint32_t size_ = 0;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool owns_file_ = false;
  HANDLE mapping_ = nullptr;
  std::vector<DecodedRange> decoded_;
};

}  // namespace plx::mervik
