#include "packages/exefilter/filter_steps.h"

#include <algorithm>

namespace plx::mervik::exefilter {

std::optional<std::uint32_t> SlotCursor::Overlap(std::uint32_t start, std::uint32_t length) {
  if (!list_) return std::nullopt;
  const std::vector<std::uint32_t>& list = *list_;
  while (next_ < list.size() && std::uint64_t(list[next_]) + 4 <= start) ++next_;
  if (next_ >= list.size() || list[next_] == 0xFFFFFFFF) return std::nullopt;
  if (list[next_] < std::uint64_t(start) + length) return list[next_];
  return std::nullopt;
}

bool StepApplies(int step, const FilterContext& context) {
  const ImageValues& v = context.values;
  const std::uint32_t o = context.options;
  const std::uint32_t c = v.machine_class;
  switch (step) {
    case 10: return (o & kResources) && v.Dir(kResourceDirectory).rva != 0;
    case 9: return (o & kRelocationStep) && v.relocations_usable;
    case 8: return (o & kCallTargets) && (c & (kClassX86 | kClassX64 | kClassArm64));
    case 7: return !v.relocations_usable || !(o & kRelocatedSlots) || (c & (kClassX64 | kClassArm64));
    case 6: return (o & kDelayImports) && v.Dir(kDelayImportDirectory).rva != 0;
    case 5: return (o & (kRelocationStep | kRelocatedSlots | kRelocationTable)) && v.relocations_usable;
    case 4: return (o & (kImportLookup | kImportAddresses)) && v.Dir(kImportDirectory).rva != 0;
    case 3: return (o & (kExportNames | kExportAddresses)) && v.Dir(kExportDirectory).rva != 0;
    case 2: return (o & (kExceptionEntries | kUnwindData)) && v.Dir(kExceptionDirectory).rva != 0;
    case 1: return (o & kGuardTables) != 0;
    case 0: return (o & kSafeHandlers) && c == kClassX86;
    default: return false;
  }
}

void RunStep(int step, FilterContext& context, FieldCoder& coder) {
  switch (step) {
    case 10: return ResourceStep(context, coder);
    case 9: {
      const DataDirectory& table = context.values.Dir(kRelocationDirectory);
      context.relocation_start = table.rva;
      context.relocation_end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(table.rva) + table.size, UINT32_MAX));
      return RelocationStep(context, coder, context.options & ~kRelocatedSlots, table.size <= 0xFFFFFF);
    }
    case 8: return CallTargetStep(context, coder);
    case 7: return OperandStep(context, coder);
    case 6: return DelayImportStep(context, coder);
    case 5: {
      std::uint32_t options = context.options;
      // The table itself was decoded in step 9.
      if (options & kRelocationStep) options &= ~(kRelocationStep | kRelocationTable);
      return RelocationStep(context, coder, options, false);
    }
    case 4: return ImportStep(context, coder);
    case 3: return ExportStep(context, coder);
    case 2: return ExceptionStep(context, coder);
    case 1: return GuardTableStep(context, coder);
    case 0: return SafeHandlerStep(context, coder);
    default: return;
  }
}

void SumColumn32(const ImageBytes& image, FieldCoder& coder, std::uint64_t offset, std::uint32_t count,
                 std::uint32_t stride, std::uint32_t& sum) {
  for (std::uint32_t i = 0; i < count; ++i) coder.Sum32(sum, image.At(offset + std::uint64_t(i) * stride, 4));
}

}  // namespace plx::mervik::exefilter
