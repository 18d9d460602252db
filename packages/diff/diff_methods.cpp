/*
 * Carries out one diff record at a time, making a region of the new package from a region of the
 * old one and the record's data. The methods turn offsets and lengths into spans through OldRegion
 * and NewRegion, which log and refuse a range outside their package, and then copy, merge or patch
 * between those spans. The pool step works in a temporary vector instead and copies it over once
 * its checks have passed. Results are codes, with 0 for success.
 */
#include "packages/diff/diff_methods.h"

#include <cstring>
#include <optional>

#include "base/log/front_end.h"
#include "packages/diff/bspatch.h"
#include "packages/diff/copy_program.h"
#include "packages/diff/name_pool.h"
#include "packages/diff/sorted_records.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

// The sites share both strings and differ only in __LINE__, so each needs a line of its own.
const log::LogSite kReadSite("diffsto", "D1FF0A01", __LINE__);
const log::LogSite kWriteSite("diffsto", "D1FF0A01", __LINE__);
const log::LogSite kMergeSite("diffsto", "D1FF0A01", __LINE__);
const log::LogSite kPatchSite("diffsto", "D1FF0A01", __LINE__);
const log::LogSite kProgramSite("diffsto", "D1FF0A01", __LINE__);
const log::LogSite kPoolSite("diffsto", "D1FF0A01", __LINE__);

constexpr DWORD kBadPoolArguments = 160;

}  // namespace

bool DiffMethods::OldRegion(std::uint32_t offset, std::uint64_t length, std::span<const std::uint8_t>* region) const {
  // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
  // and pass.
  if (std::uint64_t{offset} + length > old_.size()) {
    log::Error(kReadSite, "ApplyDiff: reading past end of old package ({}+{}>{})", offset, length, old_.size());
    return false;
  }
  *region = old_.subspan(offset, std::size_t(length));
  return true;
}

// A zero length exactly at the end of the package passes and gives an empty span.
bool DiffMethods::NewRegion(std::uint32_t offset, std::uint64_t length, std::span<std::uint8_t>* region) const {
  if (std::uint64_t{offset} + length > new_.size()) {
    log::Error(kWriteSite, "ApplyDiff: writing past end of package ({}+{}>{})", offset, length, new_.size());
    return false;
  }
  *region = new_.subspan(offset, std::size_t(length));
  return true;
}

// Both regions are sized by unpacked_length; old_length and new_length play no part.
DWORD DiffMethods::Unchanged(const DiffRecord& record) {
  std::span<const std::uint8_t> from;
  std::span<std::uint8_t> to;
  if (!OldRegion(record.old_offset, record.unpacked_length, &from) ||
      !NewRegion(record.new_offset, record.unpacked_length, &to)) {
    return kErrorBadDiff;
  }
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!from.empty()) std::memcpy(to.data(), from.data(), from.size());
  return 0;
}

DWORD DiffMethods::Stored(const DiffRecord& record, std::span<const std::uint8_t> data) {
  std::span<std::uint8_t> to;
  // The size comes from the data itself, not from the record's new_length.
  if (!NewRegion(record.new_offset, data.size(), &to)) return kErrorBadDiff;
  if (!data.empty()) std::memcpy(to.data(), data.data(), data.size());
  return 0;
}

// Expects two sub-records in either order: slot 0 carries the records to insert, slot 1 those to
// delete. If both are empty the old records are copied as they are, else MergeSortedRecords
// combines the three lists.
DWORD DiffMethods::Merge(DiffRecord& record, std::span<const std::uint8_t> data) {
  std::span<const std::uint8_t> lists[2];
  std::size_t position = 0;
  for (int n = 0; n < 2; ++n) {
    DiffSubRecord sub;
    if (const DWORD error = ReadDiffSubRecord(data, &position, &sub)) return error;
    if (sub.slot > 1) return kErrorBadDiff;
    // A slot given twice keeps the later bytes, and the other list stays empty.
    lists[sub.slot] = sub.bytes;
  }
  const std::span<const std::uint8_t> inserts = lists[0];
  const std::span<const std::uint8_t> deletes = lists[1];
  std::span<const std::uint8_t> old_records;
  if (!OldRegion(record.old_offset, record.old_length, &old_records)) return kErrorBadDiff;
  if (inserts.empty() && deletes.empty()) {
    if (std::uint64_t{record.new_offset} + record.old_length > new_.size()) {
      log::Error(kWriteSite, "ApplyDiff: writing past end of package / unchanged dat file ({}+{}>{})", record.new_offset,
                 record.old_length, new_.size());
      return kErrorBadDiff;
    }
    if (!old_records.empty()) std::memcpy(new_.data() + record.new_offset, old_records.data(), old_records.size());
    return 0;
  }
  std::span<std::uint8_t> out;
  // Until the merge, new_length is the room available; after it, the number of bytes produced.
  if (!NewRegion(record.new_offset, record.new_length, &out)) return kErrorBadDiff;
  std::size_t merged = 0;
  if (!MergeSortedRecords(old_records, inserts, deletes, out, &merged)) {
    log::Error(kMergeSite, "ApplyDiff: RMerge can't process dat diffs");
    return kErrorBadDiff;
  }
  record.new_length = std::uint32_t(merged);
  return 0;
}

DWORD DiffMethods::Bspatch(const DiffRecord& record, std::span<const std::uint8_t> data) {
  std::span<const std::uint8_t> from;
  std::span<std::uint8_t> to;
  if (!OldRegion(record.old_offset, record.old_length, &from) || !NewRegion(record.new_offset, record.new_length, &to)) {
    return kErrorBadDiff;
  }
  // The target is exactly the record's new region, so a patch announcing more than new_length
  // bytes is refused.
  const DWORD code = ApplyBspatch(BspatchRange::Memory(from.data(), from.size()),
                                  BspatchRange::Memory(data.data(), data.size()),
                                  BspatchRange::Memory(to.data(), to.size()));
  if (code != 0) log::Error(kPatchSite, "ApplyDiff: ApplyBspatch failed, return code {}", code);
  return code;
}

DWORD DiffMethods::Program(const DiffRecord& record, std::span<const std::uint8_t> data) {
  std::span<const std::uint8_t> from;
  std::span<std::uint8_t> to;
  if (!OldRegion(record.old_offset, record.old_length, &from) || !NewRegion(record.new_offset, record.new_length, &to)) {
    return kErrorBadDiff;
  }
  if (!CDiffR::PerformDiff(data, from, to)) {
    log::Error(kProgramSite, "ApplyDiff: CDiffR::PerformDiff failed");
    return kErrorBadDiff;
  }
  return 0;
}

// Wraps PreparePool so that its many early returns share one log line.
DWORD DiffMethods::PoolStep(const DiffRecord& record, std::span<const std::uint8_t> data) {
  const DWORD code = PreparePool(record, data);
  if (code != 0) log::Error(kPoolSite, "ApplyDiff: plxscnPreparePool2 failed, code {}", code);
  return code;
}

// Slot 0 holds a pool of strings to add, slot 1 the indexes of old strings to drop, slot 2 a
// signature diff.
DWORD DiffMethods::PreparePool(const DiffRecord& record, std::span<const std::uint8_t> data) {
  if (record.old_offset == kNoRegion || record.old_length == 0) return kBadPoolArguments;
  // The optional keeps a missing part apart from an empty one: an empty signature diff is an
  // argument error, a missing one is the normal case.
  std::optional<std::span<const std::uint8_t>> parts[3];
  std::size_t position = 0;
  for (int n = 0; n < 3; ++n) {
    DiffSubRecord sub;
    if (const DWORD error = ReadDiffSubRecord(data, &position, &sub)) return error;
    if (sub.slot > 2) return kErrorBadDiff;
    parts[sub.slot] = sub.bytes;
    // Code 3 on the second sub-record: no signature diff follows.
    if (n == 1 && sub.code == 3) break;
  }
  const auto& pool_diff = parts[0];
  const auto& replaced = parts[1];
  const auto& signature_diff = parts[2];
  // Strings to add need a replaced list, which may be empty. A replaced list alone is accepted and
  // only drops strings.
  if ((pool_diff && !replaced) || (signature_diff && signature_diff->empty())) return kBadPoolArguments;
  std::span<const std::uint8_t> old_pool;
  if (!OldRegion(record.old_offset, record.old_length, &old_pool)) return kErrorBadDiff;

  std::vector<std::uint8_t> merged;
  try {
    const std::span<const std::uint8_t> diff_pool = pool_diff.value_or(std::span<const std::uint8_t>{});
    // The capacity is both inputs together: 1000 old and 200 diff bytes allow at most 1200.
    merged = MergeNamePools(old_pool, diff_pool, replaced.value_or(std::span<const std::uint8_t>{}),
                            old_pool.size() + diff_pool.size());
  } catch (...) {
    return kErrorPoolMerge;
  }
  // No transformation of pool signatures is defined: a signature diff never yields a new signature.
  if (signature_diff) {
    log::Error(kPoolSite, "ApplyDiff: !(!pbSigDif || newSig.pData).");
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  // Compared before anything is copied, so a pool of the wrong size leaves the new package
  // untouched.
  if (merged.size() != record.new_length) {
    log::Error(kPoolSite, "ApplyDiff: incorrect namepool size after diff {} != {}", record.new_length, merged.size());
    return ERROR_BAD_FORMAT;  // 11
  }
  std::span<std::uint8_t> to;
  if (!NewRegion(record.new_offset, merged.size(), &to)) return kErrorBadDiff;
  if (!merged.empty()) std::memcpy(to.data(), merged.data(), merged.size());
  return 0;
}

}  // namespace plx::mervik
