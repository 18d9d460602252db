#include "packages/diff/bspatch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/bz_stream/bz_read_stream.h"
#include "base/generic_file/generic_file.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

using root::CBzReadStream;
using root::CGenericFile;

constexpr DWORD kMalformed = ERROR_INVALID_DATA;  // 13
constexpr DWORD kShortWrite = ERROR_WRITE_FAULT;  // 29
constexpr std::uint64_t kMaxWorkHalf = 65536;
constexpr std::size_t kHeaderSize = 32;

std::uint64_t ReadLe64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

// Sign-magnitude: bit 63 is the sign, bits 0 to 62 the magnitude.
std::int64_t ReadSignMagnitude(const std::uint8_t* p) {
  const std::uint64_t raw = ReadLe64(p);
  const auto magnitude = std::int64_t(raw & 0x7FFFFFFFFFFFFFFFull);
  return (raw >> 63) ? -magnitude : magnitude;
}

DWORD Lo(std::uint64_t value) { return DWORD(value); }
DWORD Hi(std::uint64_t value) { return DWORD(value >> 32); }

// Opens a range's object: a view of its block or the file at its path.
DWORD OpenRange(CGenericFile& file, const BspatchRange& range, bool for_writing) {
  if (range.in_memory) {
    if (range.memory_size > 0xFFFFFFFFull) return ERROR_INVALID_PARAMETER;
    file.AttachMemory(range.memory, DWORD(range.memory_size), for_writing);
    return 0;
  }
  if (range.path.empty()) return ERROR_FILE_NOT_FOUND;
  file.SetPath(range.path);
  // Variant -2: open the file or create it, keeping what it holds.
  if (for_writing) return file.Open(CGenericFile::access_read_write, -2, true, 0);
  return file.Open(CGenericFile::access_read, 0, true, 0);
}

// The end of a range: its limit or the object's size, whichever is smaller.
std::uint64_t RangeEnd(const CGenericFile& file, const BspatchRange& range) {
  return std::min<std::uint64_t>(file.Size(), range.limit);
}

// A bzip2 block of the patch: a range object of the patch file and the stream over it.
struct Block {
  CGenericFile range;
  CBzReadStream stream;

  bool Open(CGenericFile& patch, std::uint64_t offset, std::uint64_t length) {
    range.AttachRange(&patch, Lo(offset), Hi(offset), Lo(length), Hi(length));
    return stream.Open(&range);
  }
  // Exactly `length` bytes, with the stream still sound.
  bool ReadExactly(void* buffer, DWORD length) {
    DWORD got = 0;
    const int status = stream.Read(buffer, length, &got);
    return got == length && (status == CBzReadStream::status_more || status == CBzReadStream::status_end);
  }
};

DWORD WriteAll(CGenericFile& target, const void* buffer, DWORD length) {
  DWORD written = length;
  if (!target.Write(buffer, &written)) return target.LastError() ? target.LastError() : kShortWrite;
  if (written != length) {
    target.SetLastError(kShortWrite);
    return kShortWrite;
  }
  return 0;
}

// The patch applied to opened objects; the target grows only as bytes are written to it.
DWORD ApplyOpened(CGenericFile& old_file, const BspatchRange& old_source, CGenericFile& patch,
                  const BspatchRange& patch_source, CGenericFile& target, const BspatchRange& target_range) {
  // Block bounds counted so that no sum can wrap; a patch too short for its header is malformed.
  const std::uint64_t patch_end = RangeEnd(patch, patch_source);
  if (patch_source.offset > patch_end || patch_end - patch_source.offset < kHeaderSize) return kMalformed;
  std::uint8_t header[kHeaderSize];
  if (!patch.ReadAt(Lo(patch_source.offset), Hi(patch_source.offset), header, kHeaderSize)) {
    return patch.LastError() ? patch.LastError() : ERROR_READ_FAULT;
  }
  if (std::memcmp(header, "BSDIFF40", 8) != 0) return kMalformed;
  const std::uint64_t control_length = ReadLe64(header + 8);
  const std::uint64_t diff_length = ReadLe64(header + 16);
  const std::uint64_t new_size = ReadLe64(header + 24);

  const std::uint64_t control_at = patch_source.offset + kHeaderSize;
  const std::uint64_t room = patch_end - control_at;
  if (control_length > room || diff_length > room - control_length) return kMalformed;
  const std::uint64_t diff_at = control_at + control_length;
  const std::uint64_t extra_at = diff_at + diff_length;
  Block control;
  Block diff;
  Block extra;
  if (!control.Open(patch, control_at, control_length) || !diff.Open(patch, diff_at, diff_length) ||
      !extra.Open(patch, extra_at, patch_end - extra_at)) {
    return kMalformed;
  }

  const std::uint64_t target_limit =
      target_range.in_memory ? std::min(target_range.limit, target_range.memory_size) : target_range.limit;
  if (target_range.offset > target_limit || new_size > target_limit - target_range.offset) {
    return ERROR_INVALID_PARAMETER;
  }

  const std::uint64_t old_end = RangeEnd(old_file, old_source);
  const std::uint64_t old_length = old_source.offset < old_end ? old_end - old_source.offset : 0;
  if (!target.Seek(Lo(target_range.offset), LONG(Hi(target_range.offset)), FILE_BEGIN)) return target.LastError();
  if (new_size == 0) return 0;

  const DWORD half = DWORD(std::min(new_size, kMaxWorkHalf));
  std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[2 * std::size_t{half}]);
  if (!work) return ERROR_NOT_ENOUGH_MEMORY;
  std::uint8_t* const diff_part = work.get();
  std::uint8_t* const old_part = work.get() + half;

  std::uint64_t written = 0;
  std::int64_t old_position = 0;
  for (;;) {
    std::uint8_t triple[24];
    if (!control.ReadExactly(triple, sizeof triple)) return kMalformed;
    // x and y are taken unsigned: a set sign bit makes them larger than any remaining length.
    std::uint64_t x = ReadLe64(triple);
    std::uint64_t y = ReadLe64(triple + 8);
    const std::int64_t z = ReadSignMagnitude(triple + 16);

    if (x > new_size - written) return kMalformed;
    while (x > 0) {
      const DWORD k = DWORD(std::min<std::uint64_t>(x, half));
      if (!diff.ReadExactly(diff_part, k)) return kMalformed;
      std::memset(old_part, 0, k);
      // The part of [o, o + k) inside the old bytes; the rest adds zeros.
      const auto old_count = std::int64_t(old_length);
      const std::int64_t from = std::max<std::int64_t>(old_position, 0);
      const std::int64_t to =
          old_position >= old_count ? old_count : std::min<std::int64_t>(old_position + std::int64_t{k}, old_count);
      if (from < to) {
        const std::uint64_t at = old_source.offset + std::uint64_t(from);
        if (!old_file.ReadAt(Lo(at), Hi(at), old_part + (from - old_position), DWORD(to - from))) {
          return old_file.LastError() ? old_file.LastError() : ERROR_READ_FAULT;
        }
      }
      for (DWORD i = 0; i < k; ++i) diff_part[i] = std::uint8_t(diff_part[i] + old_part[i]);
      if (const DWORD error = WriteAll(target, diff_part, k)) return error;
      written += k;
      if (__builtin_add_overflow(old_position, std::int64_t{k}, &old_position)) return kMalformed;
      x -= k;
    }

    if (y > new_size - written) return kMalformed;
    while (y > 0) {
      const DWORD k = DWORD(std::min<std::uint64_t>(y, 2 * std::uint64_t{half}));
      if (!extra.ReadExactly(work.get(), k)) return kMalformed;
      if (const DWORD error = WriteAll(target, work.get(), k)) return error;
      written += k;
      y -= k;
    }

    if (__builtin_add_overflow(old_position, z, &old_position)) return kMalformed;
    if (written >= new_size) return 0;
  }
}

}  // namespace

DWORD ApplyBspatch(const BspatchRange& old_source, const BspatchRange& patch_source, const BspatchRange& target_range) {
  CGenericFile old_file;
  CGenericFile patch;
  CGenericFile target;
  if (const DWORD error = OpenRange(old_file, old_source, false)) return error;
  if (const DWORD error = OpenRange(patch, patch_source, false)) return error;
  const bool file_target = !target_range.in_memory;
  const bool existed = file_target && GetFileAttributesW(target_range.path.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (const DWORD error = OpenRange(target, target_range, true)) return error;
  const std::uint64_t original_size = target.Size();
  const DWORD code = ApplyOpened(old_file, old_source, patch, patch_source, target, target_range);
  // A failed patch leaves no partial target: a file it made goes, a file it grew gets its old size back.
  if (code != 0 && file_target) {
    if (!existed) {
      target.Close();
      DeleteFileW(target_range.path.c_str());
    } else if (target.Size() > original_size) {
      target.SetSize(Lo(original_size), Hi(original_size));
    }
  }
  return code;
}

}  // namespace plx::mervik
