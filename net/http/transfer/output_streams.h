// The output streams of the download layer's plain HTTP transfers: an interface that hears the announced
// total and takes the body piece by piece, a file stream and a memory stream.
//
// Threading: a stream belongs to one transfer at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::http {

class IOutputStream {
 public:
  virtual ~IOutputStream() = default;
  virtual std::uint32_t Size() = 0;
  // Announces the expected total; false.
  virtual bool Start(std::uint32_t expected) = 0;
  // Appends and answers OnProgress (an answer that stops nothing); a failed or short write is kept for
  // WriteError, and the transfer ends with it.
  virtual bool Write(const void* data, std::uint32_t count) = 0;
  virtual bool OnProgress(std::uint32_t done, std::uint32_t expected);
  // The failure of a Write that took less than it was given (a Windows code), 0 when none.
  virtual std::uint32_t WriteError() const { return 0; }
};

// Appends to a file; its handle is opened (and owned) by the caller's Open.
class OutFileStream : public IOutputStream {
 public:
  OutFileStream() = default;
  ~OutFileStream() override;
  OutFileStream(const OutFileStream&) = delete;
  OutFileStream& operator=(const OutFileStream&) = delete;

  // Opens for appending (created when missing, emptied when `truncate`); false with the last error.
  bool Open(const std::wstring& path, bool truncate);
  std::uint32_t Size() override;
  bool Start(std::uint32_t expected) override;
  bool Write(const void* data, std::uint32_t count) override;
  std::uint32_t WriteError() const override { return write_error_; }

 private:
  std::wstring file_name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint32_t expected_ = 0;
  std::uint32_t written_ = 0;
  std::uint32_t write_error_ = 0;
};

class OutMemStream : public IOutputStream {
 public:
  std::uint32_t Size() override { return static_cast<std::uint32_t>(content_.size()); }
  // Reserves the expected total only up to a bound: an announced size is no proof that the bytes will come.
  bool Start(std::uint32_t expected) override;
  bool Write(const void* data, std::uint32_t count) override;
  const std::vector<std::uint8_t>& content() const { return content_; }

 private:
  std::vector<std::uint8_t> content_;
  std::uint32_t expected_ = 0;
  std::uint32_t written_ = 0;
};

}  // namespace plx::http
