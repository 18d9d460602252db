#include "packages/exefilter/field_coder.h"

#include "packages/exefilter/pe_view.h"

namespace plx::mervik::exefilter {

std::uint32_t DecodeNearValue(const NearRange& range, std::uint32_t prediction, std::uint32_t stored) {
  if (!range.Contains(stored)) return stored;
  const std::uint64_t size = range.size;
  const std::uint64_t k = stored - range.base;
  const std::uint64_t q = prediction - range.base;
  if (q >= size / 2) {
    if (k >= 2 * (size - q - 1) + 1) return static_cast<std::uint32_t>(range.base + size - 1 - k);
  } else if (k >= 2 * q + 1) {
    return static_cast<std::uint32_t>(range.base + k);
  }
  const std::uint32_t e = static_cast<std::uint32_t>((k + 1) / 2);
  return (k & 1) ? prediction - e : prediction + e;
}

std::uint32_t EncodeNearValue(const NearRange& range, std::uint32_t prediction, std::uint32_t value) {
  if (!range.Contains(value)) return value;
  const std::uint32_t size = range.size;
  const std::int64_t t = value - range.base;
  const std::int64_t q = prediction - range.base;
  // The interleaved codes reach as far on each side as the nearer end of the range allows.
  const std::int64_t reach = q >= size / 2 ? std::int64_t(size) - q - 1 : q;
  const std::int64_t d = t - q;
  std::int64_t k;
  if (d >= -reach && d <= reach) {
    k = d == 0 ? 0 : d < 0 ? -2 * d - 1 : 2 * d;
  } else {
    k = q >= size / 2 ? std::int64_t(size) - 1 - t : t;
  }
  return range.base + static_cast<std::uint32_t>(k);
}

SplitTable::SplitTable(std::uint32_t entries, unsigned key_bits, unsigned width)
    : predictions_(entries, 0), key_bits_(key_bits), width_(width) {
  for (std::uint32_t i = entries / 2; i < entries; ++i) predictions_[i] = 0xFFFFFFFF;
}

std::uint32_t SplitTable::Key(std::uint32_t field) const {
  if (key_bits_ == 0) return 0;
  return (field >> LowBits()) & ((1u << key_bits_) - 1);
}

std::uint32_t SplitTable::Decode(std::uint32_t stored) {
  const std::uint32_t key = Key(stored);
  const std::uint32_t low_mask = (1u << LowBits()) - 1;
  const std::uint32_t value = key << LowBits() | ((predictions_[key] + stored) & low_mask);
  predictions_[key] = value;
  return value;
}

std::uint32_t SplitTable::Encode(std::uint32_t value) {
  const std::uint32_t key = Key(value);
  const std::uint32_t low_mask = (1u << LowBits()) - 1;
  value &= (key << LowBits()) | low_mask;
  const std::uint32_t stored = key << LowBits() | ((value - predictions_[key]) & low_mask);
  predictions_[key] = value;
  return stored;
}

std::uint32_t DecodingCoder::Sum32(std::uint32_t& sum, std::uint8_t* field, std::uint32_t mask, std::uint32_t set) {
  sum = ((sum + Load32(field)) & mask) | set;
  Store32(field, sum);
  return sum;
}

std::uint64_t DecodingCoder::Sum64(std::uint64_t& sum, std::uint8_t* field, std::uint32_t high_mask) {
  const std::uint64_t stored = std::uint64_t(Load32(field)) | std::uint64_t(Load32(field + 4)) << 32;
  sum = (sum + stored) & (std::uint64_t(high_mask) << 32 | 0xFFFFFFFF);
  Store32(field, static_cast<std::uint32_t>(sum));
  Store32(field + 4, static_cast<std::uint32_t>(sum >> 32));
  return sum;
}

std::uint16_t DecodingCoder::Sum16(std::uint16_t& sum, std::uint8_t* field) {
  sum = static_cast<std::uint16_t>(sum + Load16(field));
  Store16(field, sum);
  return sum;
}

void DecodingCoder::Thunk32(std::uint32_t& sum, std::uint8_t* field, bool ordinals) {
  const std::uint32_t stored = Load32(field);
  if (stored == 1) {
    Store32(field, 0);
  } else if (!(ordinals && (stored & 0x80000000))) {
    Sum32(sum, field, ordinals ? 0x7FFFFFFF : 0xFFFFFFFF, 0);
  }
}

void DecodingCoder::Thunk64(std::uint64_t& sum, std::uint8_t* field, bool ordinals) {
  const std::uint32_t low = Load32(field);
  const std::uint32_t high = Load32(field + 4);
  if (low == 1 && high == 0) {
    Store32(field, 0);
  } else if (!(ordinals && (high & 0x80000000))) {
    Sum64(sum, field, ordinals ? 0x7FFFFFFF : 0xFFFFFFFF);
  }
}

std::uint32_t DecodingCoder::Near(const NearRange& range, std::uint32_t& prediction, std::uint8_t* field) {
  const std::uint32_t stored = Load32(field);
  if (!range.Contains(stored)) return stored;
  prediction = DecodeNearValue(range, prediction, stored);
  Store32(field, prediction);
  return prediction;
}

std::uint32_t DecodingCoder::Split(SplitTable& table, std::uint32_t& field) { return field = table.Decode(field); }

void DecodingCoder::SplitRelative(SplitTable& table, std::uint32_t& field, std::uint32_t bias) {
  field = (table.Decode(field) - bias) & table.WidthMask();
}

void DecodingCoder::SplitLow12(SplitTable& table, std::uint32_t high, std::uint32_t& imm12) {
  imm12 = table.Decode(high | imm12) & 0xFFF;
}

int DecodingCoder::HandlerKind(std::uint8_t* version, const std::uint8_t*) {
  const std::uint8_t v = *version;
  *version = static_cast<std::uint8_t>(((v & 0xF8) | ((v >> 2) & 1)) + 1);
  return v & 3;
}

std::uint32_t DecodingCoder::ScopeFlags(std::uint8_t* count_word, const std::uint8_t*) {
  const std::uint32_t flags = count_word[3];
  count_word[3] = 0;
  return flags;
}

}  // namespace plx::mervik::exefilter
