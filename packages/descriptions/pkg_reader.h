// Random access to the bytes of a container: in memory (a mapped view) or in an open file. A read names its
// byte count and, optionally, its position; a read that starts at or beyond the size, or ends past it, is
// out of range and throws plx::exceptions::error. Memory reads point into the memory; file reads own a copy.
//
// Threading: a FileReader serialises its reads (seek and read together) and may be shared by threads that
// only call Read; a MemoryReader keeps one position and belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/windows.h"

namespace plx::mervik::PkgReader {

class ReadBlock {
 public:
  ReadBlock() = default;
  ReadBlock(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
  ReadBlock(std::unique_ptr<std::uint8_t[]> owned, std::uint64_t size)
      : data_(owned.get()), size_(size), owned_(std::move(owned)) {}

  const std::uint8_t* data() const { return data_; }
  std::uint64_t size() const { return size_; }
  bool owned() const { return owned_ != nullptr; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::uint64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> owned_;
};

class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::uint64_t GetPosition() = 0;
  virtual void SetPosition(std::uint64_t position) = 0;
  virtual std::uint64_t GetSize() = 0;
  virtual ReadBlock Read(std::uint64_t count, std::uint64_t position, bool use_position) = 0;

  std::string ReadString(std::uint64_t count, std::uint64_t position, bool use_position);
};

class MemoryReader final : public Reader {
 public:
  MemoryReader(const std::uint8_t* base, std::uint64_t size) : base_(base), size_(size) {}
  std::uint64_t GetPosition() override { return position_; }
  void SetPosition(std::uint64_t position) override { position_ = position; }
  std::uint64_t GetSize() override { return size_; }
  ReadBlock Read(std::uint64_t count, std::uint64_t position, bool use_position) override;

 private:
  const std::uint8_t* base_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

class FileReader final : public Reader {
 public:
  // The handle stays owned by the caller (the loader), which outlives the reader.
  explicit FileReader(const HANDLE& file);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  std::uint64_t GetPosition() override;
  void SetPosition(std::uint64_t position) override;
  std::uint64_t GetSize() override;
  ReadBlock Read(std::uint64_t count, std::uint64_t position, bool use_position) override;

 private:
  CRITICAL_SECTION lock_;
  const HANDLE& file_;
};

}  // namespace plx::mervik::PkgReader
