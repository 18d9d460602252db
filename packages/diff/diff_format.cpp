/*
 * Reads the little-endian fields of a diff from front to back: the header, then records one at a
 * time, then the sub-records inside a record's data. Each reader checks everything before it
 * assigns its result, so a failing call leaves the caller's struct as it was. Signature, content
 * and record data are handed out as pointers to blocks that are not released here, unlike the
 * short-lived ones of ReadU32.
 */
#include "packages/diff/diff_format.h"

#include <cstring>

#include "packages/formats/chunk_stream.h"
#include "packages/formats/package_file.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

bool ReadU32(CGenFile& file, std::uint32_t* value) {
  const std::uint8_t* block = file.ReadBlock(4);
  if (!block) return false;
  *value = ReadLe32(block);
  file.ReleaseBlock(block);
  return true;
}

}  // namespace

DWORD ReadDiffHeader(CMFile& file, DiffHeader* header) {
  file.Seek(0, kSeekBegin);
  const std::uint8_t* magic = file.ReadBlock(kDiffMagicSize);
  if (!magic) return ERROR_NOT_ENOUGH_MEMORY;
  if (std::memcmp(magic, kDiffMagic, kDiffMagicSize) != 0) return kErrorBadDiff;
  DiffHeader read;
  const std::uint8_t* version = file.ReadBlock(1);
  if (!version || !ReadU32(file, &read.reserved) || !ReadU32(file, &read.new_size)) return ERROR_NOT_ENOUGH_MEMORY;
  read.version = *version;
  read.signature_length = 40;
  // Only version 3 stores this length; for other versions 40 stands and the signature follows
  // new_size directly.
  if (read.version == 3 && !ReadU32(file, &read.signature_length)) return ERROR_NOT_ENOUGH_MEMORY;
  // Tested before the read, so an oversized length gives the bad-diff code rather than the memory
  // one.
  if (read.signature_length > kMaxDiffSignature) return kErrorBadDiff;
  read.signature = file.ReadBlock(read.signature_length);
  if (!read.signature || !ReadU32(file, &read.content_length)) return ERROR_NOT_ENOUGH_MEMORY;
  read.content = file.ReadBlock(read.content_length);
  if (!read.content) return ERROR_NOT_ENOUGH_MEMORY;
  *header = read;
  return 0;
}

// One bit of the mask is enough: 0x10 alone makes a pool record.
bool DiffRecord::IsPoolRecord() const { return (flags & (kDiffDbmap | kDiffRecordPoolSignatures)) != 0; }

DWORD ReadDiffRecord(CMFile& records, DiffRecord* record) {
  DiffRecord read;
  if (!ReadU32(records, &read.flags) || !ReadU32(records, &read.old_offset) || !ReadU32(records, &read.old_length) ||
      !ReadU32(records, &read.new_offset) || !ReadU32(records, &read.new_length)) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // The fixed fields take 28 bytes without these four and 44 with them.
  if ((read.flags & kDiffRecordPoolSignatures) &&
      (!ReadU32(records, &read.old_signature_offset) || !ReadU32(records, &read.old_signature_length) ||
       !ReadU32(records, &read.new_signature_offset) || !ReadU32(records, &read.new_signature_length))) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!ReadU32(records, &read.unpacked_length) || !ReadU32(records, &read.packed_length)) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (read.packed_length > 0) {
    read.data = records.ReadBlock(read.packed_length);
    // Data past the end: the walk ends there, the record fails on its own.
    if (!read.data) records.Seek(0, kSeekEnd);
  }
  *record = read;
  return 0;
}

DWORD ReadDiffSubRecord(std::span<const std::uint8_t> data, std::size_t* position, DiffSubRecord* sub) {
  if (*position > data.size() || data.size() - *position < 8) return ERROR_NOT_ENOUGH_MEMORY;
  const std::uint32_t type = ReadLe32(data.data() + *position);
  const std::uint32_t length = ReadLe32(data.data() + *position + 4);
  // With 20 bytes left, a length of 12 fits and 13 fails.
  if (data.size() - *position - 8 < length) return ERROR_NOT_ENOUGH_MEMORY;
  // A type of 0x00010003 gives slot 1 and code 3.
  sub->slot = type >> 16;
  sub->code = type & 0xFFFF;
  sub->bytes = data.subspan(*position + 8, length);
  *position += 8 + std::size_t{length};
  return 0;
}

}  // namespace plx::mervik
