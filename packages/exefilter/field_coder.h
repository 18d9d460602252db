// The coders of the transformed executable form and the two directions they run in. A transformed image holds
// small differences from predicted values in place of addresses; a FieldCoder turns one stored field into its
// value (decoding) or one value into its stored field (the packer's direction). Every operation reads the
// field in the form it holds, writes the other form and returns the value, so that the walks over an image
// steer by values alone and serve both directions unchanged.
//
// Threading: coders and their prediction state belong to the one filter call that uses them.
#pragma once

#include <cstdint>
#include <vector>

namespace plx::mervik::exefilter {

// [base, base + size), modulo 2^32.
struct NearRange {
  std::uint32_t base = 0;
  std::uint32_t size = 0;
  bool Contains(std::uint32_t value) const { return value - base < size; }
};

// The near-value coder: a value of the range coded against the last value of its context.
std::uint32_t DecodeNearValue(const NearRange& range, std::uint32_t prediction, std::uint32_t stored);
std::uint32_t EncodeNearValue(const NearRange& range, std::uint32_t prediction, std::uint32_t value);

// The split-context coder of W-bit fields: the top K bits are kept and choose a prediction, the low W - K
// bits hold the difference from it. Predictions start at 0 (first half of the table) and 0xFFFFFFFF.
class SplitTable {
 public:
  SplitTable(std::uint32_t entries, unsigned key_bits, unsigned width);
  std::uint32_t Decode(std::uint32_t stored);
  std::uint32_t Encode(std::uint32_t value);
  std::uint32_t Prediction(std::uint32_t field) const { return predictions_[Key(field)]; }
  unsigned LowBits() const { return width_ - key_bits_; }
  std::uint32_t WidthMask() const { return width_ >= 32 ? 0xFFFFFFFF : (1u << width_) - 1; }

 private:
  std::uint32_t Key(std::uint32_t field) const;
  std::vector<std::uint32_t> predictions_;
  unsigned key_bits_;
  unsigned width_;
};

class FieldCoder {
 public:
  virtual ~FieldCoder() = default;

  // One element of a running-sum column: value = ((sum + stored) & mask) | set; the sum becomes the value.
  virtual std::uint32_t Sum32(std::uint32_t& sum, std::uint8_t* field, std::uint32_t mask = 0xFFFFFFFF,
                              std::uint32_t set = 0) = 0;
  // The same over a 64-bit value (low word, high word); the high word of the value is masked.
  virtual std::uint64_t Sum64(std::uint64_t& sum, std::uint8_t* field, std::uint32_t high_mask = 0xFFFFFFFF) = 0;
  virtual std::uint16_t Sum16(std::uint16_t& sum, std::uint8_t* field) = 0;
  // Thunk columns: the terminating zero is stored as 1, ordinal entries (when `ordinals`) as they are, other
  // values as a running sum of 31 bits (when `ordinals`) or 32 bits.
  virtual void Thunk32(std::uint32_t& sum, std::uint8_t* field, bool ordinals) = 0;
  virtual void Thunk64(std::uint64_t& sum, std::uint8_t* field, bool ordinals) = 0;
  // A near-coded u32: values outside the range stay; the prediction becomes the value.
  virtual std::uint32_t Near(const NearRange& range, std::uint32_t& prediction, std::uint8_t* field) = 0;
  // A split-coded field (in/out); returns the value.
  virtual std::uint32_t Split(SplitTable& table, std::uint32_t& field) = 0;
  // A displacement whose target (displacement + bias, low bits of the table's width) is split-coded.
  virtual void SplitRelative(SplitTable& table, std::uint32_t& field, std::uint32_t bias) = 0;
  // An imm12 split-coded inside (high | imm12), of which only the low 12 bits are stored.
  virtual void SplitLow12(SplitTable& table, std::uint32_t high, std::uint32_t& imm12) = 0;
  // The x64 unwind version byte of a block with a handler: returns the handler kind (0 to 3) that the stored
  // form keeps in its low bits, and writes the other form. `handler` is the handler RVA field.
  virtual int HandlerKind(std::uint8_t* version, const std::uint8_t* handler) = 0;
  // The scope table's count word: returns the flag byte (two bits for each of the first four records) and
  // leaves the word's other form. `records` are the first min(count, 4) 16-byte records.
  virtual std::uint32_t ScopeFlags(std::uint8_t* count_word, const std::uint8_t* records) = 0;
};

// Restores the values from the stored form.
class DecodingCoder : public FieldCoder {
 public:
  std::uint32_t Sum32(std::uint32_t& sum, std::uint8_t* field, std::uint32_t mask, std::uint32_t set) override;
  std::uint64_t Sum64(std::uint64_t& sum, std::uint8_t* field, std::uint32_t high_mask) override;
  std::uint16_t Sum16(std::uint16_t& sum, std::uint8_t* field) override;
  void Thunk32(std::uint32_t& sum, std::uint8_t* field, bool ordinals) override;
  void Thunk64(std::uint64_t& sum, std::uint8_t* field, bool ordinals) override;
  std::uint32_t Near(const NearRange& range, std::uint32_t& prediction, std::uint8_t* field) override;
  std::uint32_t Split(SplitTable& table, std::uint32_t& field) override;
  void SplitRelative(SplitTable& table, std::uint32_t& field, std::uint32_t bias) override;
  void SplitLow12(SplitTable& table, std::uint32_t high, std::uint32_t& imm12) override;
  int HandlerKind(std::uint8_t* version, const std::uint8_t* handler) override;
  std::uint32_t ScopeFlags(std::uint8_t* count_word, const std::uint8_t* records) override;
};

}  // namespace plx::mervik::exefilter
