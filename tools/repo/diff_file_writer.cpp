#include "tools/repo/diff_file_writer.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "packages/formats/chunk_stream.h"

namespace plx::repo {

using mervik::AppendLe32;

std::vector<std::uint8_t> write_diff_record(const diff_record& record) {
  std::vector<std::uint8_t> out;
  AppendLe32(out, record.flags);
  AppendLe32(out, record.old_offset);
  AppendLe32(out, record.old_length);
  AppendLe32(out, record.new_offset);
  AppendLe32(out, record.new_length);
  if (record.flags & mervik::kDiffRecordPoolSignatures) {
    AppendLe32(out, record.old_signature_offset);
    AppendLe32(out, record.old_signature_length);
    AppendLe32(out, record.new_signature_offset);
    AppendLe32(out, record.new_signature_length);
  }
  if (record.unchanged) {
    AppendLe32(out, record.unpacked_length);
    AppendLe32(out, 0);
    return out;
  }
  uLongf packed = compressBound(uLong(record.inflated.size()));
  std::vector<std::uint8_t> data(packed);
  if (compress2(data.data(), &packed, record.inflated.data(), uLong(record.inflated.size()), 9) != Z_OK) {
    throw std::runtime_error("zlib cannot pack a diff record");
  }
  AppendLe32(out, std::uint32_t(record.inflated.size()));
  AppendLe32(out, std::uint32_t(packed));
  out.insert(out.end(), data.begin(), data.begin() + std::ptrdiff_t(packed));
  return out;
}

std::vector<std::uint8_t> write_diff_file(const diff_file& diff) {
  std::vector<std::uint8_t> out(mervik::kDiffMagic, mervik::kDiffMagic + mervik::kDiffMagicSize);
  out.push_back(diff.version);
  AppendLe32(out, 0);
  AppendLe32(out, diff.new_size);
  if (diff.version == 3) AppendLe32(out, std::uint32_t(diff.signature.size()));
  out.insert(out.end(), diff.signature.begin(), diff.signature.end());
  std::vector<std::uint8_t> records;
  for (const diff_record& record : diff.records) {
    const std::vector<std::uint8_t> bytes = write_diff_record(record);
    records.insert(records.end(), bytes.begin(), bytes.end());
  }
  AppendLe32(out, std::uint32_t(records.size()));
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

void append_sub_record(std::vector<std::uint8_t>& out, std::uint32_t slot, std::uint32_t code,
                       const std::vector<std::uint8_t>& bytes) {
  AppendLe32(out, slot << 16 | (code & 0xFFFF));
  AppendLe32(out, std::uint32_t(bytes.size()));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace plx::repo
