/*
 * Merges two sorted runs of fixed-size records in one forward pass, dropping old records by index;
 * the comparison function supplies both the order and the record size.
 */
#include "packages/diff/sorted_records.h"

#include <cstring>

#include "packages/formats/chunk_stream.h"

namespace plx::mervik {

int CompareSortedRecords(const std::uint8_t* a, const std::uint8_t* b) {
  constexpr int kRecordSize = 12;
  // Returns before `a` is read, so the merge can ask for the size with a null `a`.
  if (!b) return kRecordSize;
  for (int word = 0; word < 3; ++word) {
    // Comparing raw bytes would missort: 256 is stored as 00 01 00 00, 1 as 01 00 00 00.
    const std::uint32_t x = ReadLe32(a + 4 * word);
    const std::uint32_t y = ReadLe32(b + 4 * word);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool MergeSortedRecords(std::span<const std::uint8_t> old_records, std::span<const std::uint8_t> inserts,
                        std::span<const std::uint8_t> deletes, std::span<std::uint8_t> out, std::size_t* written) {
  const std::size_t size = std::size_t(CompareSortedRecords(nullptr));
  const std::size_t old_count = old_records.size() / size;
  const std::size_t insert_count = inserts.size() / size;
  const std::size_t delete_count = deletes.size() / 4;
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t k = 0;
  *written = 0;
  auto put = [&](const std::uint8_t* record) {
    // The subtraction cannot wrap, as *written never passes out.size(); of 30 bytes, the third
    // record finds 6 left and fails.
    if (out.size() - *written < size) return false;
    std::memcpy(out.data() + *written, record, size);
    *written += size;
    return true;
  };
  while (i < old_count || j < insert_count) {
    const std::uint8_t* old_record = i < old_count ? old_records.data() + i * size : nullptr;
    const std::uint8_t* insert = j < insert_count ? inserts.data() + j * size : nullptr;
    // k moves only on a match, so indices must strictly ascend: with 2, 2, 5 the second 2 never
    // matches and record 5 stays.
    if (k < delete_count && ReadLe32(deletes.data() + 4 * k) == i) {
      if (old_record) {
        ++i;
        ++k;
        continue;
      }
      // An index past the old records: the inserts go on.
      if (!put(insert)) return false;
      ++j;
      continue;
    }
    if (old_record && (!insert || CompareSortedRecords(insert, old_record) >= 0)) {
      if (!put(old_record)) return false;
      ++i;
    } else {
      if (!put(insert)) return false;
      ++j;
    }
  }
  return true;
}

}  // namespace plx::mervik
