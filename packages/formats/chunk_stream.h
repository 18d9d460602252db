// Chunk streams: tag (4 ASCII letters, read as a little-endian u32), payload length L (u32 LE), L bytes of
// payload; no header, count or terminator. The reader walks a byte range and never passes its end: a chunk
// whose header or payload runs past the end stops the walk as truncated. The writer appends chunks to a
// byte vector.
//
// Threading: readers and writers belong to one thread; the bytes they walk must stay alive and unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plx::mervik {

constexpr std::uint32_t MakeTag(const char (&letters)[5]) {
  return std::uint32_t(std::uint8_t(letters[0])) | std::uint32_t(std::uint8_t(letters[1])) << 8 |
         std::uint32_t(std::uint8_t(letters[2])) << 16 | std::uint32_t(std::uint8_t(letters[3])) << 24;
}

std::uint32_t ReadLe32(const std::uint8_t* bytes);
void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value);

struct Chunk {
  std::uint32_t tag = 0;
  std::span<const std::uint8_t> payload;

  // The payload as a u32 when it is exactly 4 bytes.
  bool AsU32(std::uint32_t* value) const;
  // UTF-8 payload as wide text (through the system conversion, as MultiByteToWideChar does).
  std::wstring AsText() const;
};

class ChunkReader {
 public:
  explicit ChunkReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // The next chunk; false at the end or when the rest does not hold a whole chunk (Truncated() then tells).
  bool Next(Chunk* chunk);
  bool Truncated() const { return truncated_; }
  std::size_t Offset() const { return offset_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  bool truncated_ = false;
};

class ChunkWriter {
 public:
  void Add(std::uint32_t tag, std::span<const std::uint8_t> payload);
  void AddU32(std::uint32_t tag, std::uint32_t value);
  void AddText(std::uint32_t tag, const std::wstring& text);
  void AddBytes(std::uint32_t tag, const std::string& bytes);
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The tag's four letters, for dumps and messages.
std::string TagText(std::uint32_t tag);

}  // namespace plx::mervik
