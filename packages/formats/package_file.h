// Package files ("vpx"): `HLEN` H, `FCNT` N, directory chunks up to offset H, the entries' data behind it, and
// a signature trailer. A `FILE` chunk opens the next entry; `FLEN`, `OFFS`, `TIME`, `FMD5`, `VERH`, `VERL`,
// `TEFL` and `DIFT` fill the entry opened last. Entries beyond the N slots, entry chunks before the first
// `FILE` and digest bytes beyond 32 are dropped: the reader never writes outside the N entries.
//
// Threading: stateless functions; a CMapFile belongs to the calling thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "packages/files/map_file.h"

namespace plx::mervik {

inline constexpr std::uint32_t kDiffStd = 0x2;
inline constexpr std::uint32_t kDiffPe = 0x4;
inline constexpr std::uint32_t kDiffPe2 = 0x8;
inline constexpr std::uint32_t kDiffLm = 0x10;
inline constexpr std::uint32_t kDiffSm = 0x20;
inline constexpr std::uint32_t kDiffSlm = 0x40;
inline constexpr std::uint32_t kDiffLs = 0x100;
inline constexpr std::uint32_t kDiffSs = 0x200;
inline constexpr std::uint32_t kDiffSls = 0x400;
inline constexpr std::uint32_t kDiffDbtg = 0x10000;
inline constexpr std::uint32_t kDiffDbmap = 0x20000;
inline constexpr std::uint32_t kDiffBs = 0x80000;

// Filter flags of an entry stored as "DIFFPE" (entries of "DIFFPE2" name theirs in `TEFL`).
inline constexpr std::uint32_t kDiffPeFilterFlags = 0x3FF8;

struct PackageEntry {
  std::wstring name;
  std::uint32_t offset = 0;  // absolute: H + OFFS
  std::uint32_t length = 0;
  std::uint32_t version_high = 0;
  std::uint32_t version_low = 0;
  std::uint64_t time = 0;  // seconds since 1970-01-01 UTC
  std::array<std::uint8_t, 32> digest{};
  std::uint32_t kinds = 0;
  std::uint32_t filter_flags = 0;
  std::uint32_t filter_extra = 0;

  bool IsFiltered() const { return (kinds & (kDiffPe | kDiffPe2)) != 0; }
  std::uint32_t FilterFlags() const { return (kinds & kDiffPe) ? kDiffPeFilterFlags : filter_flags; }
};

// The kind bits of a `DIFT` text ("DIFFSTD|DIFFPE"); unknown names count nothing.
std::uint32_t ParseDiffKinds(std::string_view text);
// The `DIFT` text of kind bits, names in table order.
std::string FormatDiffKinds(std::uint32_t kinds);

// Reads the directory of the bytes of an unpacked package. 0, or 0xA002 for a bad head or a chunk that runs
// past the directory or the bytes.
std::uint32_t ParsePackageDirectory(std::span<const std::uint8_t> bytes, std::vector<PackageEntry>& entries);
// Maps the file and reads its directory; on success the map stays open for the entries' data.
std::uint32_t ReadPackageDirectory(CMapFile& map, const std::wstring& path, std::vector<PackageEntry>& entries);

// Called per entry in directory order with its data, or null when the data lies outside the file; a non-zero
// result stops the walk and is returned.
using PackageEntryCallback = std::function<std::uint32_t(const PackageEntry&, const std::uint8_t* data)>;
std::uint32_t EnumeratePackageEntries(const std::wstring& path, const PackageEntryCallback& callback);

// The unsigned bytes of a package holding the entries; each entry's offset and length are set from its data.
struct PackageEntryData {
  PackageEntry entry;
  std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> BuildPackageFile(std::vector<PackageEntryData>& entries);

// "%s-%x.vpx" of a package name and version.
std::wstring MakePackageFileName(const std::wstring& package, std::uint32_t version);
// "prod-pgm.vpx", the program product description.
std::wstring MakeProgramProductFileName();

}  // namespace plx::mervik
