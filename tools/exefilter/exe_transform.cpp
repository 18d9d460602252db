#include "tools/exefilter/exe_transform.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "packages/exefilter/exe_filter.h"
#include "packages/exefilter/filter_steps.h"

namespace plx::exetransform {

namespace {

using namespace mervik::exefilter;

[[noreturn]] void Unrepresentable(const char* what) {
  throw std::runtime_error(std::string("the transformed form cannot hold ") + what);
}

// Stores each value as its difference from the prediction the decoder will hold at that point.
class EncodingCoder : public FieldCoder {
 public:
  explicit EncodingCoder(const HandlerKinds& kinds) : kinds_(kinds) {}

  std::uint32_t Sum32(std::uint32_t& sum, std::uint8_t* field, std::uint32_t mask, std::uint32_t set) override {
    const std::uint32_t value = Load32(field);
    const std::uint32_t stored = ((value - sum) & mask) | set;
    if ((((sum + stored) & mask) | set) != value) Unrepresentable("a running-sum value outside its mask");
    Store32(field, stored);
    return sum = value;
  }

  std::uint64_t Sum64(std::uint64_t& sum, std::uint8_t* field, std::uint32_t high_mask) override {
    const std::uint64_t mask = std::uint64_t(high_mask) << 32 | 0xFFFFFFFF;
    const std::uint64_t value = std::uint64_t(Load32(field)) | std::uint64_t(Load32(field + 4)) << 32;
    const std::uint64_t stored = (value - sum) & mask;
    if (((sum + stored) & mask) != value) Unrepresentable("a 64-bit running-sum value outside its mask");
    Store32(field, static_cast<std::uint32_t>(stored));
    Store32(field + 4, static_cast<std::uint32_t>(stored >> 32));
    return sum = value;
  }

  std::uint16_t Sum16(std::uint16_t& sum, std::uint8_t* field) override {
    const std::uint16_t value = Load16(field);
    Store16(field, static_cast<std::uint16_t>(value - sum));
    return sum = value;
  }

  void Thunk32(std::uint32_t& sum, std::uint8_t* field, bool ordinals) override {
    const std::uint32_t value = Load32(field);
    if (value == 0) {
      Store32(field, 1);
    } else if (!(ordinals && (value & 0x80000000))) {
      Sum32(sum, field, ordinals ? 0x7FFFFFFF : 0xFFFFFFFF, 0);
      if (Load32(field) == 1) Unrepresentable("a thunk difference of 1");
    }
  }

  void Thunk64(std::uint64_t& sum, std::uint8_t* field, bool ordinals) override {
    const std::uint64_t value = std::uint64_t(Load32(field)) | std::uint64_t(Load32(field + 4)) << 32;
    if (value == 0) {
      Store32(field, 1);
    } else if (!(ordinals && (value >> 63))) {
      Sum64(sum, field, ordinals ? 0x7FFFFFFF : 0xFFFFFFFF);
      if (Load32(field) == 1 && Load32(field + 4) == 0) Unrepresentable("a thunk difference of 1");
    }
  }

  std::uint32_t Near(const NearRange& range, std::uint32_t& prediction, std::uint8_t* field) override {
    const std::uint32_t value = Load32(field);
    if (!range.Contains(value)) return value;
    Store32(field, EncodeNearValue(range, prediction, value));
    return prediction = value;
  }

  std::uint32_t Split(SplitTable& table, std::uint32_t& field) override {
    const std::uint32_t value = field;
    field = table.Encode(value);
    return value;
  }

  void SplitRelative(SplitTable& table, std::uint32_t& field, std::uint32_t bias) override {
    field = table.Encode((field + bias) & table.WidthMask());
  }

  void SplitLow12(SplitTable& table, std::uint32_t high, std::uint32_t& imm12) override {
    // Only 12 bits are stored: the decoder's prediction is what it computes from them, not the value.
    const std::uint32_t stored = (imm12 - table.Prediction(high)) & 0xFFF;
    table.Decode(high | stored);
    imm12 = stored;
  }

  int HandlerKind(std::uint8_t* version, const std::uint8_t* handler) override {
    const std::uint8_t v = *version;
    const unsigned number = v & 7;
    if (number != 1 && number != 2) Unrepresentable("an unwind version other than 1 or 2");
    const int kind = kinds_ ? kinds_(Load32(handler)) & 3 : 0;
    *version = static_cast<std::uint8_t>((v & 0xF8) | kind | (number - 1) << 2);
    return kind;
  }

  std::uint32_t ScopeFlags(std::uint8_t* count_word, const std::uint8_t* records) override {
    const std::uint32_t word = Load32(count_word);
    if (word >> 24) Unrepresentable("a scope-table count with a high byte");
    std::uint32_t flags = 0;
    for (std::uint32_t j = 0; j < std::min(word, 4u); ++j) {
      // Filter constants and the missing target of a termination handler are no addresses.
      if (Load32(records + 16 * j + 8) <= 1) flags |= 1u << (2 * j);
      if (Load32(records + 16 * j + 12) == 0) flags |= 2u << (2 * j);
    }
    Store32(count_word, word | flags << 24);
    return flags;
  }

 private:
  const HandlerKinds& kinds_;
};

}  // namespace

void TransformPeImage(std::vector<std::uint8_t>& image, std::uint32_t options, const HandlerKinds& kinds) {
  if (image.size() > UINT32_MAX) throw std::runtime_error("image of 4 GiB or more");
  const std::uint32_t size = static_cast<std::uint32_t>(image.size());
  FilterContext context(image.data(), size);
  context.options = options & kOptionMask;
  try {
    if (!ReadImageValues(context.image, context.options, context.values)) {
      throw std::runtime_error("not an image the executable filter accepts");
    }
    EncodingCoder coder(kinds);
    if (StepApplies(9, context)) {
      // Steps 8 to 6 consult what the decoder learns in step 9: plan it on a copy.
      std::vector<std::uint8_t> scratch = image;
      FilterContext plan(scratch.data(), size);
      plan.values = context.values;
      plan.options = context.options;
      RunStep(9, plan, coder);
      context.relocation_start = plan.relocation_start;
      context.relocation_end = plan.relocation_end;
      context.has_slot_list = plan.has_slot_list;
      context.slot_list = std::move(plan.slot_list);
    }
    for (int step = 0; step <= 10; ++step) {
      if (StepApplies(step, context)) RunStep(step, context, coder);
    }
  } catch (const ImageFault&) {
    throw std::runtime_error("the image's tables lead outside it");
  }
}

std::vector<std::uint8_t> TransformVerified(const std::vector<std::uint8_t>& image, std::uint32_t options,
                                            const HandlerKinds& kinds) {
  std::vector<std::uint8_t> stored = image;
  TransformPeImage(stored, options, kinds);
  std::vector<std::uint8_t> decoded = stored;
  std::uint32_t bits = options;
  if (mervik::DecodePeImage(static_cast<std::uint32_t>(decoded.size()), decoded.data(), bits) != mervik::kDecodeDone ||
      decoded != image) {
    throw std::runtime_error("the transformed image does not decode to the original");
  }
  return stored;
}

}  // namespace plx::exetransform
