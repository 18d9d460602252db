#include "packages/formats/chunk_stream.h"

#include "framework/strings/conversions.h"

namespace plx::mervik {

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

bool Chunk::AsU32(std::uint32_t* value) const {
  if (payload.size() != 4) return false;
  *value = ReadLe32(payload.data());
  return true;
}

std::wstring Chunk::AsText() const {
  return strings::FromUtf8(reinterpret_cast<const char*>(payload.data()), payload.size());
}

bool ChunkReader::Next(Chunk* chunk) {
  const std::size_t rest = bytes_.size() - offset_;
  if (rest == 0) return false;
  if (rest < 8 || ReadLe32(bytes_.data() + offset_ + 4) > rest - 8) {
    truncated_ = true;
    return false;
  }
  chunk->tag = ReadLe32(bytes_.data() + offset_);
  const std::uint32_t length = ReadLe32(bytes_.data() + offset_ + 4);
  chunk->payload = bytes_.subspan(offset_ + 8, length);
  offset_ += 8 + std::size_t{length};
  return true;
}

void ChunkWriter::Add(std::uint32_t tag, std::span<const std::uint8_t> payload) {
  AppendLe32(bytes_, tag);
  AppendLe32(bytes_, static_cast<std::uint32_t>(payload.size()));
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void ChunkWriter::AddU32(std::uint32_t tag, std::uint32_t value) {
  const std::uint8_t bytes[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                                 std::uint8_t(value >> 24)};
  Add(tag, bytes);
}

void ChunkWriter::AddText(std::uint32_t tag, const std::wstring& text) { AddBytes(tag, strings::ToUtf8(text)); }

void ChunkWriter::AddBytes(std::uint32_t tag, const std::string& bytes) {
  Add(tag, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string TagText(std::uint32_t tag) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(tag >> (8 * i));
    if (c >= 0x20 && c < 0x7F) text[i] = c;
  }
  return text;
}

}  // namespace plx::mervik
