// The bridge to a release's update assistant: a library delivered packed and signed under the name of the
// product description's UATD record. PkgUat verifies the file's bytes against that record's signature, unpacks
// the same bytes, writes the library under a fresh name beside the file and loads it; it then lets the library
// change the latest part record of a type, cut a type's candidate versions through the version checks named
// by the records (FUNC), and say whether a program version is forbidden. The library's interface is described
// in docs/formats/update-assistant.md.
//
// Threading: one thread at a time per object; the library is called on the caller's thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "packages/descriptions/description_records.h"
#include "packages/descriptions/pkg_product.h"
#include "platform/base/types.h"

namespace plx::mervik {

// How a part record is shown to the library: packed, native pointers to NUL-terminated UTF-16 texts that are
// valid during the call only.
#pragma pack(push, 1)
struct PartInfoView {
  const char16_t* type;
  std::uint32_t version;
  const char16_t* name;
  std::uint32_t length;
  std::uint64_t time;
  std::uint8_t signature[64];
};
#pragma pack(pop)
static_assert(sizeof(PartInfoView) == 8 + 4 + 8 + 4 + 8 + 64);

inline constexpr std::size_t kUatReasonCapacity = 101;  // characters, the terminating NUL among them

using UatUpdateLatestPartInfo = bool (*)(const char16_t* repositoryId, const PartInfoView* installed,
                                         PartInfoView* latest, char16_t* reason, std::uint32_t capacity);
using UatIsVersionForbidden = bool (*)(const char16_t* caller, std::uint32_t version, char16_t* reason,
                                       std::uint32_t capacity);
using UatVersionCheck = bool (*)();

// A type's candidate records, highest version first.
using PartCandidates = std::set<PartRecord, PartVersionDescending>;

class PkgUat {
 public:
  PkgUat() = default;
  virtual ~PkgUat();
  PkgUat(const PkgUat&) = delete;
  PkgUat& operator=(const PkgUat&) = delete;

  // Frees a library loaded before, then binds the one in `path`, whose bytes must carry `expected` (the UATD
  // record's signature). 0; 2 for no file; 0xA002 when the bytes do not verify; the unpacking's code; the
  // system's code when the library cannot be written or loaded. Nothing stays bound after a failure.
  std::uint32_t Load(const std::wstring& path, const Signature64& expected);
  // Frees the library and deletes its written copy.
  void Unload();
  bool IsLoaded() const { return module_ != nullptr; }
  const std::wstring& LibraryPath() const { return libraryPath_; }

  // True when the library changed `latest` (version, length, time, signature) and gave its reason.
  bool UpdateLatestPartInfo(const std::wstring& repositoryId, const PartRecord& installed, PartRecord& latest,
                            std::wstring& reason);
  // Walks the candidates from the oldest up and stops at the first whose check answers false, keeping it and
  // every older one: true when it stopped there.
  bool UpdateLatestPartInfoSet(PartCandidates& candidates);
  bool IsVersionForbidden(const std::wstring& caller, std::uint32_t version, std::wstring& reason);

 private:
  std::wstring libraryPath_;
  HMODULE module_ = nullptr;
  UatUpdateLatestPartInfo updateLatestPartInfo_ = nullptr;
  UatIsVersionForbidden isVersionForbidden_ = nullptr;
};

}  // namespace plx::mervik
