// Diff files: the header ("PLXsetupDPkgFil2", a version byte, 4 reserved bytes, the new package's size, its
// signature length when the version is 3 (else 40), the signature, and the records' length) and the
// records, each producing one region of the new package from a region of the old one: flags, old offset and
// length, new offset and length, the four pool-signature fields when flags & 0x770, the unpacked and packed
// lengths and the packed (zlib) data. Integers are u32 little-endian. Records read here are only located:
// their data stays in the diff.
//
// Threading: stateless functions; the memory files they read belong to the calling thread.
#pragma once

#include <cstdint>
#include <span>

#include "packages/files/gen_file.h"
#include "platform/base/types.h"

namespace plx::mervik {

inline constexpr char kDiffMagic[] = "PLXsetupDPkgFil2";
inline constexpr std::uint32_t kDiffMagicSize = 16;
inline constexpr std::uint32_t kMaxDiffSignature = 64;

// Record flags beyond the package kinds (package_file.h).
inline constexpr std::uint32_t kDiffRecordStored = 0x1;
inline constexpr std::uint32_t kDiffRecordMerge = 0x40000;
inline constexpr std::uint32_t kDiffRecordPoolSignatures = 0x770;
inline constexpr std::uint32_t kNoRegion = 0xFFFFFFFF;

// Codes of diff application.
inline constexpr DWORD kErrorDiffSignature = 0xA001;
inline constexpr DWORD kErrorBadDiff = 0xA002;
inline constexpr DWORD kErrorPoolMerge = 0xA413;

// The largest new package a diff may announce: a larger one is refused before anything is allocated.
inline constexpr std::uint32_t kMaxDiffPackageSize = 1u << 30;

struct DiffHeader {
  std::uint8_t version = 0;
  std::uint32_t reserved = 0;
  std::uint32_t new_size = 0;
  std::uint32_t signature_length = 0;
  const std::uint8_t* signature = nullptr;
  const std::uint8_t* content = nullptr;
  std::uint32_t content_length = 0;
};

// Reads the header from position 0: 0; 0xA002 for a wrong magic or a signature longer than 64 bytes; 8 for
// a header cut short or records that do not fit.
DWORD ReadDiffHeader(CMFile& file, DiffHeader* header);

struct DiffRecord {
  std::uint32_t flags = 0;
  std::uint32_t old_offset = 0;
  std::uint32_t old_length = 0;
  std::uint32_t new_offset = 0;
  std::uint32_t new_length = 0;
  std::uint32_t old_signature_offset = kNoRegion;
  std::uint32_t old_signature_length = kNoRegion;
  std::uint32_t new_signature_offset = kNoRegion;
  std::uint32_t new_signature_length = kNoRegion;
  std::uint32_t unpacked_length = 0;
  std::uint32_t packed_length = 0;
  const std::uint8_t* data = nullptr;  // null when P = 0 or the data passes the records' end

  bool IsPoolRecord() const;
};

// Reads the next record's fields at the file's position and steps over its data. 8 when the fields are cut
// short (the walk cannot go on); a record whose data passes the end is read with null data.
DWORD ReadDiffRecord(CMFile& records, DiffRecord* record);

// A sub-record of a merge or pool record's data: type (high 16 bits the slot, low 16 bits a code), length L,
// L bytes.
struct DiffSubRecord {
  std::uint32_t slot = 0;
  std::uint32_t code = 0;
  std::span<const std::uint8_t> bytes;
};

// The sub-record at `*position` of `data`, advancing the position; 8 when it reaches past the data.
DWORD ReadDiffSubRecord(std::span<const std::uint8_t> data, std::size_t* position, DiffSubRecord* sub);

}  // namespace plx::mervik
