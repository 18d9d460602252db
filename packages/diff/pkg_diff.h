// PkgDiff, the diff storage: the old package in memory (Init), one diff or a chain of diffs applied to it
// (ApplyDiff, each result the old package of the next), and the result written with the new signature
// trailer and checked (Save). A failed ApplyDiff leaves the object as it was, so the caller can fall back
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
#include <span>
#include <string>
#include <vector>

#include "packages/descriptions/description_records.h"
#include "platform/types.h"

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

  // Reads the whole file and unpacks it when it is packed. 0, the open error, the read error, or 8.
  DWORD Init(const std::wstring& path);
  // 0, or the code of the first failing step (the last failing record's code).
  DWORD ApplyDiff(std::span<const std::uint8_t> diff);
  // Writes the content with the diff's signature and trailer and checks it against `expected` (the
  // signature of the part description's package record): 0; the create or write error; 0xA002 for a content
  // shorter than its trailer (nothing written); 0xA001 when the check fails (the file stays for the caller
  // to remove).
  DWORD Save(const std::wstring& path, const Signature64& expected);

  const std::vector<std::uint8_t>& Content() const { return content_; }
  const std::vector<std::uint8_t>& Signature() const { return signature_; }

 private:
  std::vector<std::uint8_t> content_;
  std::vector<std::uint8_t> signature_;
};

}  // namespace plx::mervik
