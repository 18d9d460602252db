// Step 8: the targets of calls (x86, x64: opcode 0xE8) and of branches with link (ARM64: BL) in executable
// sections, split-coded as 24-bit fields; the operands stay relative displacements.
#include "packages/exefilter/filter_steps.h"

namespace plx::mervik::exefilter {

namespace {

void CallTargets(FilterContext& context, FieldCoder& coder, const Section& s, SlotCursor& cursor, bool wide) {
  const ImageBytes& image = context.image;
  SplitTable table(wide ? 256 : 2, wide ? 8 : 1, 24);
  const std::uint64_t start = s.raw_offset;
  const std::uint64_t end = start + s.raw_size;
  for (std::uint64_t p = start; p + 5 < end;) {
    if (image.Byte(p) != 0xE8) {
      ++p;
      continue;
    }
    const std::uint32_t rva = static_cast<std::uint32_t>(s.virtual_address + (p - start));
    if (context.OverlapsRelocations(rva + 1, 4)) {
      ++p;
      continue;
    }
    if (const auto slot = cursor.Overlap(rva, 5)) {
      p = start + (std::uint64_t(*slot) + 4 - s.virtual_address);
      continue;
    }
    std::uint8_t* operand = image.At(p + 1, 4);
    const std::uint32_t word = Load32(operand);
    const std::uint32_t top = word >> 24;
    if (top != 0x00 && top != 0xFF) {
      p += 4;
      continue;
    }
    std::uint32_t field = word & 0xFFFFFF;
    coder.Split(table, field);
    Store32(operand, top << 24 | field);
    p += 5;
  }
}

void BranchTargets(FilterContext& context, FieldCoder& coder, const Section& s, SlotCursor& cursor, bool wide) {
  const ImageBytes& image = context.image;
  SplitTable table(wide ? 256 : 4, wide ? 8 : 2, 24);
  const std::uint64_t start = s.raw_offset;
  const std::uint64_t end = start + s.raw_size;
  for (std::uint64_t p = start; p + 4 <= end; p += 4) {
    std::uint8_t* at = image.At(p, 4);
    const std::uint32_t word = Load32(at);
    if (word + 0x6C000000u >= 0x04000000u) continue;  // not BL
    const std::uint32_t rva = static_cast<std::uint32_t>(s.virtual_address + (p - start));
    if (context.OverlapsRelocations(rva, 4) || cursor.Overlap(rva, 4)) continue;
    const std::uint32_t sign = (word >> 22) & 0xF;
    if (sign != 0 && sign != 0xF) continue;
    std::uint32_t field = word & 0xFFFFFF;
    coder.Split(table, field);
    Store32(at, (word & 0xFF000000) | field);
  }
}

}  // namespace

void CallTargetStep(FilterContext& context, FieldCoder& coder) {
  const ImageValues& v = context.values;
  const bool wide = (context.options & kWideContexts) != 0;
  for (auto s = v.sections.rbegin(); s != v.sections.rend(); ++s) {
    if (s->raw_size < 17 || s->raw_offset < v.headers_end || !s->Executable()) continue;
    const bool consult = std::uint64_t(s->virtual_address) + s->raw_size <= v.code_limit;
    SlotCursor cursor(consult ? context.SlotList() : nullptr);
    if (v.machine_class == kClassArm64) {
      BranchTargets(context, coder, *s, cursor, wide);
    } else {
      CallTargets(context, coder, *s, cursor, wide);
    }
  }
}

}  // namespace plx::mervik::exefilter
