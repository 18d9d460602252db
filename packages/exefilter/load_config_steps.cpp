// Steps 1 and 0: the control-flow-guard tables and the safe exception handler table that the load
// configuration points to.
#include <algorithm>
#include <cstring>

#include "packages/exefilter/filter_steps.h"

namespace plx::mervik::exefilter {

namespace {

std::uint32_t CopyLe32(const LoadConfig& config, unsigned at) { return Load32(config.copy + at); }
std::uint64_t CopyLe64(const LoadConfig& config, unsigned at) {
  return std::uint64_t(Load32(config.copy + at)) | std::uint64_t(Load32(config.copy + at + 4)) << 32;
}

}  // namespace

LoadConfig ReadLoadConfig(const FilterContext& context) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  LoadConfig config;
  const std::uint32_t rva = v.Dir(kLoadConfigDirectory).rva;
  if (rva == 0) return config;
  config.offset = RvaToOffset(v, rva).offset;
  if (config.offset == 0 || config.offset < v.headers_end) return config;
  const std::uint64_t remaining = image.size() - std::min<std::uint64_t>(config.offset, image.size());
  if (context.options & kLenient) {
    if (remaining < 4) return config;
    const std::uint32_t size = image.Le32(config.offset);
    if (size > remaining) return config;
    std::memcpy(config.copy, image.At(config.offset, 0), std::min<std::uint32_t>(size, v.Is64Bit() ? 256 : 160));
  } else if (remaining > 71) {
    std::memcpy(config.copy, image.At(config.offset, 72), 72);
  }
  return config;
}

void GuardTableStep(FilterContext& context, FieldCoder& coder) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const LoadConfig config = ReadLoadConfig(context);
  const std::uint64_t config_length = CopyLe32(config, 0);
  const bool wide = v.Is64Bit();
  const std::uint32_t extra = CopyLe32(config, wide ? 144 : 88) >> 28;
  const std::uint32_t stride = extra + 4;
  // Long-jump targets, address-taken IAT entries, then the function table: (address field, count field).
  const unsigned fields[3][2] = {{112, 116}, {104, 108}, {80, 84}};
  const unsigned wide_fields[3][2] = {{176, 184}, {160, 168}, {128, 136}};
  for (int i = 0; i < 3; ++i) {
    const unsigned* f = wide ? wide_fields[i] : fields[i];
    const std::uint64_t address = wide ? CopyLe64(config, f[0]) : CopyLe32(config, f[0]);
    const std::uint64_t count = wide ? CopyLe64(config, f[1]) : CopyLe32(config, f[1]);
    const std::uint64_t offset = RvaToOffset(v, static_cast<std::uint32_t>(address - v.image_base)).offset;
    if (offset == 0 || count == 0 || offset < v.headers_end || offset >= image.size()) continue;
    if (count > (image.size() - offset) / stride) continue;
    if (Overlaps(offset, count * stride, config.offset, config_length)) continue;
    if (count < 2) continue;
    std::uint32_t sum = 0;
    SumColumn32(image, coder, offset, static_cast<std::uint32_t>(count), stride, sum);
  }
}

void SafeHandlerStep(FilterContext& context, FieldCoder& coder) {
  const ImageBytes& image = context.image;
  const ImageValues& v = context.values;
  const LoadConfig config = ReadLoadConfig(context);
  const std::uint32_t address = CopyLe32(config, 64);
  const std::uint32_t count = CopyLe32(config, 68);
  if (address == 0 || count == 0) return;
  const std::uint64_t offset = RvaToOffset(v, static_cast<std::uint32_t>(address - v.image_base)).offset;
  if (offset < v.headers_end || offset >= image.size() || count > (image.size() - offset) / 4) return;
  if (Overlaps(offset, 4ull * count, config.offset, CopyLe32(config, 0))) {
    context.options &= ~kSafeHandlers;
    return;
  }
  if (count < 2) return;
  std::uint32_t sum = 0;
  SumColumn32(image, coder, offset, count, 4, sum);
}

}  // namespace plx::mervik::exefilter
