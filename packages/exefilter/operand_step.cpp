// Step 7: instruction operands in executable sections (x86 absolute addresses, x64 RIP-relative
// displacements, ARM64 page-address pairs) and absolute pointers in the other sections.
#include <array>

#include "packages/exefilter/filter_steps.h"

namespace plx::mervik::exefilter {

namespace {

bool RipRelative(std::uint8_t modrm) { return (modrm & 0xC7) == 0x05; }

struct Scan {
  FilterContext& context;
  FieldCoder& coder;
  const Section& s;
  SlotCursor& cursor;

  std::uint64_t Start() const { return s.raw_offset; }
  std::uint64_t End() const { return std::uint64_t(s.raw_offset) + s.raw_size; }
  std::uint32_t Rva(std::uint64_t p) const { return static_cast<std::uint32_t>(s.virtual_address + (p - s.raw_offset)); }
  bool Skipped(std::uint32_t rva, std::uint32_t length) {
    return context.OverlapsRelocations(rva, length) || cursor.Overlap(rva, length).has_value();
  }
};

void AbsoluteOperands(Scan& scan) {
  const ImageBytes& image = scan.context.image;
  const ImageValues& v = scan.context.values;
  const NearRange range{v.BaseLow(), v.code_limit};
  std::array<std::uint32_t, 8> predictions;
  predictions.fill(v.BaseLow());
  for (std::uint64_t p = scan.Start(); p + 6 < scan.End();) {
    const std::uint8_t opcode = image.Byte(p);
    int context = -1;
    std::uint64_t operand = 0;
    if (opcode == 0xFF && image.Byte(p + 1) == 0x15) {
      context = 0, operand = p + 2;
    } else if (opcode == 0x68) {
      context = 1, operand = p + 1;
    } else if (opcode >= 0x88 && opcode <= 0x8D && opcode != 0x8C && RipRelative(image.Byte(p + 1))) {
      context = opcode - 0x88 + 2, operand = p + 2;
    }
    if (context < 0) {
      ++p;
      continue;
    }
    if (!range.Contains(image.Le32(operand))) {
      p = operand + 3;
      continue;
    }
    if (scan.Skipped(scan.Rva(operand), 4)) {
      ++p;
      continue;
    }
    scan.coder.Near(range, predictions[context], image.At(operand, 4));
    p = operand + 4;
  }
}

// The kind of a RIP-relative instruction at p and the offset of its displacement; kind -1 for none.
std::pair<int, unsigned> RelativeKind(const ImageBytes& image, std::uint64_t p, bool extended) {
  const std::uint8_t b0 = image.Byte(p);
  const std::uint8_t b1 = image.Byte(p + 1);
  if (b0 == 0xFF && b1 == 0x15) return {0, 2};
  if ((b0 == 0x89 || b0 == 0x8B || b0 == 0x8D) && RipRelative(b1)) return {((b0 >> 1) & 3) + 1, 2};
  if (!extended) return {-1, 0};
  const std::uint8_t b2 = image.Byte(p + 2);
  if ((b0 == 0x80 || b0 == 0x81 || b0 == 0x83) && b1 == 0x3D) return {(b0 & 1) | 4, 2};
  if ((b0 == 0x39 || b0 == 0x3B) && RipRelative(b1)) return {5, 2};
  if ((b0 == 0xF6 || b0 == 0xC6 || b0 == 0xC7) && RipRelative(b1)) return {b0 == 0xC7 ? 5 : 4, 2};
  if (b0 == 0x0F && b1 >= 0x40 && b1 <= 0x4F && RipRelative(b2)) return {5, 3};
  if (b0 == 0x0F && (b1 == 0xB6 || b1 == 0xB7 || b1 == 0xBE || b1 == 0xBF) && RipRelative(b2)) {
    return {(b1 & 1) ? 6 : 4, 3};
  }
  if (b0 >= 0x40 && b0 <= 0x4F && b1 >= 0x38 && b1 <= 0x3B && RipRelative(b2)) return {(b1 & 1) | 4, 3};
  if (b0 == 0x48 && b1 == 0xFF && b2 == 0x25) return {0, 3};
  return {-1, 0};
}

void RelativeOperands(Scan& scan) {
  const ImageBytes& image = scan.context.image;
  const bool wide = (scan.context.options & kWideContexts) != 0;
  const bool extended = (scan.context.options & kX64Extended) != 0;
  std::vector<SplitTable> tables(7, SplitTable(wide ? 256 : 2, wide ? 8 : 1, 24));
  for (std::uint64_t p = scan.Start(); p + 6 < scan.End();) {
    const auto [kind, gap] = RelativeKind(image, p, extended);
    if (kind < 0) {
      ++p;
      continue;
    }
    std::uint8_t* displacement = image.At(p + gap, 4);
    const std::uint32_t word = Load32(displacement);
    const std::uint32_t top = word >> 24;
    if (top != 0x00 && top != 0xFF) {
      p += gap + 3;
      continue;
    }
    const std::uint32_t rva = scan.Rva(p);
    if (scan.Skipped(rva + gap, 4)) {
      ++p;
      continue;
    }
    std::uint32_t field = word & 0xFFFFFF;
    scan.coder.SplitRelative(tables[kind], field, rva + gap + 4);
    Store32(displacement, top << 24 | field);
    p += gap + 4;
  }
}

// The shift that puts the top bits of a page number into the key byte of an ADD or LDR offset.
unsigned PageShift(std::uint32_t code_limit) {
  const std::uint64_t pages = (std::uint64_t(code_limit) + 4095) / 4096;
  unsigned i = 8;
  while ((std::uint64_t{1} << i) < pages) ++i;
  return i > 24 ? 16 : i - 8;
}

void PagePairs(Scan& scan) {
  const ImageBytes& image = scan.context.image;
  const bool wide = (scan.context.options & kWideContexts) != 0;
  const unsigned shift = PageShift(scan.context.values.code_limit);
  SplitTable pages(wide ? 256 : 2, wide ? 5 : 0, 21);
  SplitTable offsets(wide ? 256 : 2, wide ? 8 : 1, 24);
  int reg = -1;
  std::uint32_t target_page = 0;
  for (std::uint64_t p = scan.Start(); p + 4 <= scan.End(); p += 4) {
    std::uint8_t* at = image.At(p, 4);
    const std::uint32_t word = Load32(at);
    const std::uint32_t rva = scan.Rva(p);
    if ((word & 0x9F000000) == 0x90000000) {  // ADRP
      if (scan.Skipped(rva, 4)) {
        reg = -1;
        continue;
      }
      std::uint32_t field = ((word >> 5) & 0x7FFFF) << 2 | ((word >> 29) & 3);
      const std::uint32_t value = scan.coder.Split(pages, field);
      Store32(at, (word & 0x9F00001F) | (field & 3) << 29 | (field >> 2) << 5);
      const std::uint32_t signed_pages = (value & 0x100000) ? (value | 0xFFE00000) : value;
      target_page = signed_pages + (rva >> 12);
      reg = static_cast<int>(word & 0x1F);
      continue;
    }
    const std::uint32_t form = word & 0xFFC00000;
    const bool immediate = form == 0x91000000 || form == 0xB9400000 || form == 0xF9400000;
    if (immediate && reg >= 0 && static_cast<int>((word >> 5) & 0x1F) == reg && !scan.Skipped(rva, 4)) {
      std::uint32_t imm12 = (word >> 10) & 0xFFF;
      scan.coder.SplitLow12(offsets, (target_page << (16 - shift)) & 0xFF0000, imm12);
      Store32(at, (word & ~(0xFFFu << 10)) | imm12 << 10);
      continue;
    }
    reg = -1;
  }
}

void DataPointers(Scan& scan) {
  const ImageBytes& image = scan.context.image;
  const ImageValues& v = scan.context.values;
  const std::uint32_t options = scan.context.options;
  const NearRange range{v.BaseLow(), v.code_limit};
  const bool wide = v.Is64Bit() && (options & kWideData);
  const std::uint32_t high = static_cast<std::uint32_t>(v.image_base >> 32);
  const bool wraps = std::uint64_t(range.base) + range.size > 0x100000000ull;
  const unsigned step = wide ? 8 : 4;
  std::uint32_t prediction = v.BaseLow();
  for (std::uint64_t p = scan.Start(); p + step <= scan.End(); p += step) {
    if (wide) {
      const std::uint32_t upper = image.Le32(p + 4);
      if (upper != high && !((options & kLenient) && wraps && upper == high + 1)) continue;
    }
    if (!range.Contains(image.Le32(p)) || scan.context.OverlapsRelocations(scan.Rva(p), step)) continue;
    scan.coder.Near(range, prediction, image.At(p, 4));
  }
}

}  // namespace

void OperandStep(FilterContext& context, FieldCoder& coder) {
  const ImageValues& v = context.values;
  const std::uint32_t options = context.options;
  const bool code = (options & kCodeOperands) != 0;
  const bool data = (options & kDataPointers) && (!v.relocations_usable || !(options & kRelocatedSlots));
  const std::uint32_t resources = v.Dir(kResourceDirectory).rva;
  const std::uint32_t relocations = v.Dir(kRelocationDirectory).rva;
  for (auto s = v.sections.rbegin(); s != v.sections.rend(); ++s) {
    if (s->raw_size <= 16 || s->raw_offset < v.headers_end) continue;
    const bool consult = std::uint64_t(s->virtual_address) + s->raw_size <= v.code_limit;
    SlotCursor cursor(consult ? context.SlotList() : nullptr);
    Scan scan{context, coder, *s, cursor};
    if (s->Executable()) {
      if (!code) continue;
      if (v.machine_class == kClassX86) AbsoluteOperands(scan);
      if (v.machine_class == kClassX64) RelativeOperands(scan);
      if (v.machine_class == kClassArm64) PagePairs(scan);
    } else if (data) {
      const bool table = (resources != 0 && s->virtual_address == resources) ||
                         (relocations != 0 && s->virtual_address == relocations);
      if (!table) DataPointers(scan);
    }
  }
}

}  // namespace plx::mervik::exefilter
