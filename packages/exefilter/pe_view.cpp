#include "packages/exefilter/pe_view.h"

#include <algorithm>

namespace plx::mervik::exefilter {

std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t Load32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void Store16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

void Store32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint16_t ImageBytes::Le16(std::uint64_t offset) const { return Load16(At(offset, 2)); }
std::uint32_t ImageBytes::Le32(std::uint64_t offset) const { return Load32(At(offset, 4)); }
std::uint64_t ImageBytes::Le64(std::uint64_t offset) const {
  const std::uint8_t* p = At(offset, 8);
  return std::uint64_t(Load32(p)) | std::uint64_t(Load32(p + 4)) << 32;
}

namespace {

constexpr std::uint32_t kOptionArm = 0x40000;

std::uint32_t MachineClass(std::uint16_t machine, std::uint32_t options) {
  switch (machine) {
    case 0x014C: return kClassX86;
    case 0x8664: return kClassX64;
    case 0x0200: return kClassIa64;
    case 0xAA64: return (options & kOptionArm) ? kClassArm64 : 0;
    case 0x01C4: return (options & kOptionArm) ? kClassArm : 0;
    default: return 0;
  }
}

}  // namespace

bool ReadImageValues(const ImageBytes& image, std::uint32_t options, ImageValues& values) {
  const std::uint32_t size = image.size();
  if (size <= 64 || image.Le16(0) != 0x5A4D) return false;
  const std::uint32_t pe = image.Le32(60);
  if (pe >= size || size - pe <= 264) return false;
  if (image.Le32(pe) != 0x00004550) return false;
  const std::uint16_t machine = image.Le16(pe + 4);
  const std::uint32_t section_count = image.Le16(pe + 6);
  const std::uint32_t optional_size = image.Le16(pe + 20);
  const std::uint64_t headers_end = std::uint64_t(pe) + 24 + optional_size + 40ull * section_count;
  if (section_count == 0 || headers_end >= size) return false;
  values = ImageValues{};
  values.machine_class = MachineClass(machine, options);
  if (values.machine_class == 0) return false;
  values.headers_end = static_cast<std::uint32_t>(headers_end);

  const std::uint64_t optional = pe + 24;
  const bool wide = values.Is64Bit();
  values.image_base = wide ? image.Le64(optional + 24) : image.Le32(optional + 28);
  values.image_size = image.Le32(optional + 56);
  const std::uint64_t directories = optional + (wide ? 112 : 96);
  for (int i = 0; i < 16; ++i) {
    values.directories[i].rva = image.Le32(directories + 8 * i);
    values.directories[i].size = image.Le32(directories + 8 * i + 4);
  }

  std::uint64_t cut_address = UINT64_MAX;
  const std::uint64_t table = optional + optional_size;
  for (std::uint32_t i = 0; i < section_count; ++i) {
    const std::uint64_t at = table + 40ull * i;
    Section s;
    s.virtual_size = image.Le32(at + 8);
    s.virtual_address = image.Le32(at + 12);
    s.raw_size = image.Le32(at + 16);
    s.raw_offset = image.Le32(at + 20);
    s.characteristics = image.Le32(at + 36);
    if (!image.Fits(s.raw_offset, s.raw_size)) {
      cut_address = s.virtual_address;
      break;
    }
    values.sections.push_back(s);
  }

  const DataDirectory& relocations = values.Dir(kRelocationDirectory);
  if (relocations.rva != 0 && relocations.size != 0) {
    const MappedRva mapped = RvaToOffset(values, relocations.rva);
    values.relocations_usable = mapped.offset != 0 && mapped.offset >= values.headers_end &&
                                image.Fits(mapped.offset, relocations.size);
  }

  std::uint64_t limit = std::min<std::uint64_t>(values.image_size, cut_address);
  const std::uint32_t resource_rva = values.Dir(kResourceDirectory).rva;
  for (const Section& s : values.sections) {
    const bool at_resources = resource_rva != 0 && s.virtual_address >= resource_rva;
    const bool at_relocations = values.relocations_usable && s.virtual_address >= relocations.rva;
    if (at_resources || at_relocations) limit = std::min<std::uint64_t>(limit, s.virtual_address);
  }
  values.code_limit = static_cast<std::uint32_t>(std::min<std::uint64_t>((limit + 15) & ~std::uint64_t{15}, UINT32_MAX));
  return true;
}

MappedRva RvaToOffset(const ImageValues& values, std::uint32_t rva) {
  for (std::size_t i = 0; i < values.sections.size(); ++i) {
    const Section& s = values.sections[i];
    if (s.virtual_address <= rva && rva - s.virtual_address < s.raw_size) {
      return {rva - s.virtual_address + s.raw_offset, s.characteristics, static_cast<int>(i)};
    }
  }
  return {};
}

}  // namespace plx::mervik::exefilter
