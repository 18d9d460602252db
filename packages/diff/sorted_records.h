// Sorted record files, the regions that `RMerge` merges: records of 12 bytes, three u32 little-endian
// words, in ascending order of (word 0, word 1, word 2) compared as unsigned numbers. The merge takes the
// old records, a list of records to insert and the ascending indices of old records to drop, and writes the
// merged records in order; an insert record equal to an old one comes after it.
//
// Threading: stateless.
#pragma once

#include <cstdint>
#include <span>

namespace plx::mervik {

// Called with a record and no second record: the record size, 12. With two: -1, 0 or 1.
int CompareSortedRecords(const std::uint8_t* a, const std::uint8_t* b = nullptr);

// Merges into `out`; false when the output would pass its end. `*written` is the number of bytes merged.
// Bytes of a partial record at the end of `old_records` or `inserts`, and of a partial index, are ignored.
bool MergeSortedRecords(std::span<const std::uint8_t> old_records, std::span<const std::uint8_t> inserts,
                        std::span<const std::uint8_t> deletes, std::span<std::uint8_t> out, std::size_t* written);

}  // namespace plx::mervik
