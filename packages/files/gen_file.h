// File objects of the package code: one interface over memory blocks (CMFile), disk files (CUFile, in
// disk_file.h) and copy-on-write mappings (CMapFile, in map_file.h). Positions and sizes are 32-bit: packages
// and descriptions never reach 4 GiB. A read that starts at or beyond the size is out of range and fails;
// it never reads from elsewhere.
//
// Threading: a file object belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plx::mervik {

inline constexpr int kSeekBegin = 0;
inline constexpr int kSeekCurrent = 1;
inline constexpr int kSeekEnd = 2;

class CGenFile {
 public:
  virtual ~CGenFile() = default;
  // Copies up to `length` bytes from the position and advances it.
  virtual bool Read(void* buffer, std::uint32_t length, std::uint32_t* count);
  virtual bool Write(const void* buffer, std::uint32_t length, std::uint32_t* count) = 0;
  // `length` bytes from the position, or null; advances the position. Give it back with ReleaseBlock.
  virtual const std::uint8_t* ReadBlock(std::uint32_t length) = 0;
  virtual void ReleaseBlock(const std::uint8_t* block) = 0;
  virtual std::uint32_t Seek(std::int64_t offset, int origin) = 0;
  virtual void Close() = 0;
  virtual std::uint32_t GetSize();

  bool IsOpen() const { return open_; }
  std::uint32_t Position() const { return position_; }

 protected:
  std::uint32_t position_ = 0;
  std::uint32_t size_ = 0;
  bool open_ = false;
};

// A view of a block the caller owns and keeps alive while the file is open.
class CMFile : public CGenFile {
 public:
  CMFile() = default;
  CMFile(std::uint8_t* data, std::uint32_t size) { Attach(data, size); }
  ~CMFile() override { CMFile::Close(); }
  CMFile(const CMFile&) = delete;
  CMFile& operator=(const CMFile&) = delete;

  void Attach(std::uint8_t* data, std::uint32_t size);
  bool Read(void* buffer, std::uint32_t length, std::uint32_t* count) override;
  bool Write(const void* buffer, std::uint32_t length, std::uint32_t* count) override;
  const std::uint8_t* ReadBlock(std::uint32_t length) override;
  void ReleaseBlock(const std::uint8_t*) override {}
  std::uint32_t Seek(std::int64_t offset, int origin) override;
  void Close() override;

 protected:
  std::uint8_t* data_ = nullptr;
};

}  // namespace plx::mervik
