// The eleven steps of the executable filter over one image, each a walk that codes its fields through a
// FieldCoder. The decode filter runs them from 10 down to 0; the packer's transform runs them from 0 up to 10
// after planning step 9 (the relocated-position list and the relocation range that steps 8 to 6 consult).
// Every order, context and bound of a walk is part of the stored format.
//
// Threading: a FilterContext belongs to one call.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "packages/exefilter/field_coder.h"
#include "packages/exefilter/pe_view.h"

namespace plx::mervik::exefilter {

// Option bits.
inline constexpr std::uint32_t kOptionMask = 0x3FFFFF;
inline constexpr std::uint32_t kExceptionEntries = 0x1;
inline constexpr std::uint32_t kUnwindData = 0x2;
inline constexpr std::uint32_t kEhTables = 0x4;
inline constexpr std::uint32_t kSafeHandlers = 0x8;
inline constexpr std::uint32_t kExportNames = 0x10;
inline constexpr std::uint32_t kExportAddresses = 0x20;
inline constexpr std::uint32_t kImportLookup = 0x40;
inline constexpr std::uint32_t kImportAddresses = 0x80;
inline constexpr std::uint32_t kRelocatedSlots = 0x100;
inline constexpr std::uint32_t kRelocationTable = 0x200;
inline constexpr std::uint32_t kCodeOperands = 0x400;
inline constexpr std::uint32_t kDataPointers = 0x800;
inline constexpr std::uint32_t kCallTargets = 0x1000;
inline constexpr std::uint32_t kResources = 0x2000;
inline constexpr std::uint32_t kX64Extended = 0x4000;
inline constexpr std::uint32_t kWideContexts = 0x8000;
inline constexpr std::uint32_t kRelocationStep = 0x10000;
inline constexpr std::uint32_t kWideData = 0x20000;
inline constexpr std::uint32_t kLenient = 0x40000;
inline constexpr std::uint32_t kGuardTables = 0x80000;
inline constexpr std::uint32_t kDelayImports = 0x100000;
inline constexpr std::uint32_t kThunkColumns = 0x200000;

// The RVAs of relocated slots, ascending as the scans read them, ended by 0xFFFFFFFF.
class SlotCursor {
 public:
  explicit SlotCursor(const std::vector<std::uint32_t>* list) : list_(list) {}
  // The first listed slot [s, s + 4) that overlaps [start, start + length), or none; advances past the slots
  // that end at or before `start`.
  std::optional<std::uint32_t> Overlap(std::uint32_t start, std::uint32_t length);

 private:
  const std::vector<std::uint32_t>* list_;
  std::size_t next_ = 0;
};

struct FilterContext {
  FilterContext(std::uint8_t* data, std::uint32_t size) : image(data, size) {}

  ImageBytes image;
  ImageValues values;
  std::uint32_t options = 0;  // in/out: steps clear the bits they drop
  // Set by step 9: the relocation table's RVAs, left alone by the code and data steps.
  std::uint32_t relocation_start = 0;
  std::uint32_t relocation_end = 0;
  bool has_slot_list = false;
  std::vector<std::uint32_t> slot_list;

  bool OverlapsRelocations(std::uint32_t rva, std::uint32_t length) const {
    return std::uint64_t(rva) + length > relocation_start && rva < relocation_end;
  }
  const std::vector<std::uint32_t>* SlotList() const { return has_slot_list ? &slot_list : nullptr; }
};

// Whether step `step` (0 to 10) runs for this image and these options.
bool StepApplies(int step, const FilterContext& context);
void RunStep(int step, FilterContext& context, FieldCoder& coder);

// The steps, by the tables they code.
void RelocationStep(FilterContext& context, FieldCoder& coder, std::uint32_t options, bool build_list);
void CallTargetStep(FilterContext& context, FieldCoder& coder);
void OperandStep(FilterContext& context, FieldCoder& coder);
void DelayImportStep(FilterContext& context, FieldCoder& coder);
void ImportStep(FilterContext& context, FieldCoder& coder);
void ExportStep(FilterContext& context, FieldCoder& coder);
void ExceptionStep(FilterContext& context, FieldCoder& coder);
void GuardTableStep(FilterContext& context, FieldCoder& coder);
void SafeHandlerStep(FilterContext& context, FieldCoder& coder);
void ResourceStep(FilterContext& context, FieldCoder& coder);

// Whether [a, a + a_length) and [b, b + b_length) share a byte.
inline bool Overlaps(std::uint64_t a, std::uint64_t a_length, std::uint64_t b, std::uint64_t b_length) {
  return a < b + b_length && b < a + a_length;
}

// A file range of a table column.
struct TableSpan {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};
// Drops the spans that fail their placement checks, then codes the others as thunk or plain columns.
void DecodeTableSpans(FilterContext& context, FieldCoder& coder, TableSpan* spans, int count,
                      std::uint32_t protected_start, std::uint32_t protected_end, std::uint32_t ordinal_mask);

// A running-sum column of `count` u32 values `stride` bytes apart.
void SumColumn32(const ImageBytes& image, FieldCoder& coder, std::uint64_t offset, std::uint32_t count,
                 std::uint32_t stride, std::uint32_t& sum);

struct LoadConfig {
  std::uint32_t offset = 0;
  std::uint8_t copy[256] = {};
};
LoadConfig ReadLoadConfig(const FilterContext& context);

}  // namespace plx::mervik::exefilter
