// Steps 9 and 5: the relocation table (delta-coded page addresses and entries) and the absolute addresses at
// the relocated slots, with the list of relocated positions for the code scans.
#include <array>
#include <new>

#include "packages/exefilter/filter_steps.h"

namespace plx::mervik::exefilter {

namespace {

constexpr int kFollowingSlot = 256;
constexpr int kDataSlotHigh = 257;  // byte before the slot 0xFF
constexpr int kDataSlotZero = 258;  // byte before the slot 0x00

int SlotContext(const ImageBytes& image, std::uint64_t slot, std::uint64_t previous_end, bool executable) {
  if (slot == previous_end) return kFollowingSlot;
  const std::uint8_t before = image.Byte(slot - 1);
  if (executable) return before;
  return before == 0xFF ? kDataSlotHigh : before == 0x00 ? kDataSlotZero : kFollowingSlot;
}

}  // namespace

void RelocationStep(FilterContext& context, FieldCoder& coder, std::uint32_t options, bool build_list) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const DataDirectory& directory = v.Dir(kRelocationDirectory);
  const std::uint64_t table = RvaToOffset(v, directory.rva).offset;
  const std::uint64_t table_end = table + directory.size;
  const NearRange range{v.BaseLow(), v.code_limit};
  std::array<std::uint32_t, 259> predictions;
  predictions.fill(v.BaseLow());
  if (build_list) {
    context.has_slot_list = false;
    try {
      context.slot_list.clear();
      context.slot_list.reserve(directory.size / 2 + 1);
    } catch (const std::bad_alloc&) {
      build_list = false;  // the scans do without it
    }
  }

  std::vector<std::uint16_t> entries;
  std::uint32_t page_sum = 0;
  std::uint64_t previous_end = 0;
  for (std::uint64_t block = table; table_end - block > 8;) {
    const std::uint32_t page = (options & kRelocationTable) ? coder.Sum32(page_sum, image.At(block, 4))
                                                              : image.Le32(block);
    const std::uint32_t block_size = image.Le32(block + 4);
    if (block_size < 8 || block_size > table_end - block) break;
    const MappedRva mapped = RvaToOffset(v, page);
    if (mapped.offset == 0 || mapped.offset < v.headers_end || mapped.offset >= image.size()) break;

    const std::uint32_t count = (block_size - 8) / 2;
    entries.resize(count);
    std::uint16_t entry_sum = 0;
    const bool coded_entries = (options & kRelocationTable) && block_size - 8 > 3;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t* field = image.At(block + 8 + 2 * i, 2);
      entries[i] = coded_entries ? coder.Sum16(entry_sum, field) : Load16(field);
    }

    const std::uint64_t page_offset = mapped.offset;
    if (page_offset < table || page_offset >= table_end) {
      const std::uint64_t usable_end = page_offset < table ? table : image.size();
      const bool executable = (mapped.characteristics & kSectionExecutable) != 0;
      for (std::uint16_t entry : entries) {
        const unsigned type = entry >> 12;
        if (type != 3 && type != 10) continue;
        const std::uint32_t slot_offset = entry & 0xFFF;
        const std::uint64_t slot = page_offset + slot_offset;
        if (slot < previous_end || slot + 4 > usable_end) continue;
        if (options & kRelocatedSlots) {
          const int chosen = SlotContext(image, slot, previous_end, executable);
          const std::uint32_t value = coder.Near(range, predictions[chosen], image.At(slot, 4));
          // Only values of the range predict; others stay as they are.
          if (range.Contains(value)) predictions[kFollowingSlot] = value;
        }
        if (build_list) context.slot_list.push_back(page + slot_offset);
        previous_end = slot + 4;
      }
    }
    block += block_size;
  }
  if (build_list) {
    context.slot_list.push_back(0xFFFFFFFF);
    context.has_slot_list = true;
  }
}

}  // namespace plx::mervik::exefilter
