// PkgDiff, the diff storage: the old package in memory (Init), one diff or a chain of diffs applied to it
// (ApplyDiff, each result the old package of the next), and the result written with the new signature
// trailer and checked (Save). A plain old package is read through a view of its file (held shared for
// reading only until the first diff replaced it), and a rebuilt one lives in memory that the system hands
// out zeroed, so that no pass over a large package is spent copying or clearing it. A failed ApplyDiff leaves the object as it was, so the caller can fall back
// to a full download. Every region a diff reads from the old package and writes into the new one is
// checked against that package's bounds, and a new package above kMaxDiffPackageSize is refused before it
// is allocated.
//
// A saved package is accepted only when its trailer verifies with the built-in keys and its signature
// equals the one the part description records for it; a diff that rebuilds some other validly signed
// package fails with 0xA001. Save never marks the file as verified: the caller may record it once Save
// returned 0.
//
// Threading: one thread; an object lives on its caller's stack for one update.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "packages/descriptions/description_records.h"
#include "packages/files/map_file.h"
#include "platform/base/types.h"

namespace plx::mervik {

// The diff applied to an old package in memory: on success the new package (its trailer left zero) and the
// diff's signature; on failure both are left alone. The codes of ApplyDiff.
DWORD RebuildFromDiff(std::span<const std::uint8_t> old_package, std::span<const std::uint8_t> diff,
                      std::vector<std::uint8_t>* new_package, std::vector<std::uint8_t>* signature);

class PkgDiff {
 public:
  PkgDiff() = default;
  virtual ~PkgDiff() = default;
  PkgDiff(const PkgDiff&) = delete;
  PkgDiff& operator=(const PkgDiff&) = delete;

  // Takes the whole file, unpacked when it is packed. 0, the open error, the read error, or 8.
  DWORD Init(const std::wstring& path);
  // Takes a package already read (and checked) by the caller, unpacked when it is packed: 0.
  DWORD Init(std::vector<std::uint8_t> package);
  // 0, or the code of the first failing step (the last failing record's code).
  DWORD ApplyDiff(std::span<const std::uint8_t> diff);
  // Writes the content with the diff's signature and trailer and checks it against `expected` (the
  // signature of the part description's package record): 0; the create or write error; 0xA002 for a content
  // shorter than its trailer (nothing written); 0xA001 when the check fails (the file stays for the caller
  // to remove).
  DWORD Save(const std::wstring& path, const Signature64& expected);

  std::span<const std::uint8_t> Content() const { return content_; }
  const std::vector<std::uint8_t>& Signature() const { return signature_; }

 private:
  struct FreeBytes {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  using ZeroedBytes = std::unique_ptr<std::uint8_t[], FreeBytes>;

  DWORD ReadWhole(const std::wstring& path);
  // Makes the package the content, releasing what held the previous one.
  void Hold(std::vector<std::uint8_t> read, std::unique_ptr<CMapFile> view, ZeroedBytes rebuilt,
            std::size_t rebuilt_size = 0);

  std::unique_ptr<CMapFile> original_;  // the plain old package as it lies on disk
  std::vector<std::uint8_t> read_;      // an old package read whole or unpacked
  ZeroedBytes rebuilt_;                 // the package the last diff rebuilt
  std::span<const std::uint8_t> content_;  // whichever of the three holds the package
  std::vector<std::uint8_t> signature_;
};

}  // namespace plx::mervik
