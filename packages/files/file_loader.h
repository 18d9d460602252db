// The hand-over of the self-extracting container from the installer stub: a loader opens the container by
// path and gives a context text for the child process, or takes such a text and gives a reader over the
// container. FileLoader hands over an inheritable read-only file handle ("PID:HANDLE" in decimal);
// FileMapping a named read-only mapping of the whole file ("GUID:SIZE", the mapping named "Local\" and the
// context). Failures throw plx::exceptions::error with the Windows code.
//
// Threading: one thread loads; the reader then follows its own contract (pkg_reader.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "packages/descriptions/pkg_reader.h"

namespace plx::mervik::PkgReader {

class FileLoader {
 public:
  FileLoader() = default;
  virtual ~FileLoader();
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  virtual void LoadFromContext(const std::wstring& context);
  virtual std::wstring LoadFromPath(const std::wstring& path);

  std::shared_ptr<Reader> reader() const { return reader_; }
  std::uint64_t size() const { return size_; }

 protected:
  void OpenFile(const std::wstring& path);
  void ReadSize();
  void CloseFile();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
  std::shared_ptr<Reader> reader_;
};

class FileMapping final : public FileLoader {
 public:
  FileMapping() = default;
  ~FileMapping() override;

  void LoadFromContext(const std::wstring& context) override;
  std::wstring LoadFromPath(const std::wstring& path) override;

 private:
  void Unmap();

  HANDLE mapping_ = nullptr;
  const void* view_ = nullptr;
};

}  // namespace plx::mervik::PkgReader
