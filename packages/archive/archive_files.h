// The files the extractors read and write, through the system's file calls: the archive opened for reading
// (others may read it too) with positioned reads, and the target folders and files of extracted entries.
//
// Threading: an input file belongs to one reader at a time; the functions are reentrant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace plx::packers {

class ArchiveInput {
 public:
  ArchiveInput() = default;
  ~ArchiveInput();
  ArchiveInput(const ArchiveInput&) = delete;
  ArchiveInput& operator=(const ArchiveInput&) = delete;

  // 0 or the system's code.
  DWORD Open(const std::wstring& path);
  void Close();
  // The bytes read, 0 at the end, -1 on failure.
  std::int64_t Read(void* buffer, std::size_t length);
  // `origin` 0 from the start, 1 from the position, 2 from the end; the new position, -1 on failure.
  std::int64_t Seek(std::int64_t offset, int origin);
  bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Creates the folder with every missing parent ("/" as "\", a trailing separator ignored); throws
// extractor_exception "Failed to create target directory \"{}\"" when it neither exists as a folder nor
// can be made.
void CreateTargetDirectory(const std::wstring& folder);

// An extracted entry's file, written in the blocks the decoder hands over, so that no entry is ever held
// whole in memory. Creating it creates the target's folder, then the file (replacing one that exists); an
// entry that is not finished (Commit) is removed when the writer goes. Throws extractor_exception "Cannot open
// output file \"{}\"" or "Failed to write to output file \"{}\"".
class EntryFileWriter {
 public:
  explicit EntryFileWriter(const std::wstring& target);
  ~EntryFileWriter();
  EntryFileWriter(const EntryFileWriter&) = delete;
  EntryFileWriter& operator=(const EntryFileWriter&) = delete;

  void Write(const void* bytes, std::size_t length);
  void Commit();

 private:
  std::wstring target_;
  std::wstring path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

// The file of one entry with `bytes` as its content (an EntryFileWriter written once and committed).
void WriteEntryFile(const std::wstring& target, const std::vector<std::uint8_t>& bytes);

}  // namespace plx::packers
