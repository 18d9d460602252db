// 7z archives. SevenZipArchive is the open archive: its file, held open for the archive's life, read
// through a libarchive reader, and the list of its entries. The reader goes forward only; it is kept
// between extractions, so entries taken in archive order (several of one solid folder among them) are
// decoded in one pass, and an entry before the reader's position starts a new pass from the archive's
// start. seven_zip_extractor is the extractor interface over it (extractor.h).
//
// Entries whose path would leave a target folder, and links, are listed but never extracted: ExtractAll
// refuses the whole archive before writing anything, the other calls refuse such an entry.
//
// Threading: one thread at a time per archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packages/archive/archive_files.h"
#include "packages/archive/extractor.h"

struct archive;

namespace plx::packers {

class SevenZipArchive {
 public:
  struct Entry {
    std::wstring path;  // entry_paths.h
    bool directory = false;
    bool link = false;  // a symbolic or hard link, or anything else that is neither file nor folder
  };

  // Throws extractor_exception: "Cannot open input file \"{}\"" with the system's code or the reader's
  // result, "Cannot allocate buffer".
  explicit SevenZipArchive(const std::wstring& path);
  ~SevenZipArchive();
  SevenZipArchive(const SevenZipArchive&) = delete;
  SevenZipArchive& operator=(const SevenZipArchive&) = delete;

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<std::wstring>& paths() const { return paths_; }
  // Decodes entry `index`, handing its bytes over in blocks of at most 64 KiB; throws "Cannot extract file"
  // with the reader's result.
  void Decode(std::size_t index, const std::function<void(const std::uint8_t*, std::size_t)>& sink);
  // The decoded bytes of entry `index` in memory (for ExtractToBuffer).
  std::vector<std::uint8_t> Read(std::size_t index);
  // Entry `index` streamed into the file `target` (archive_files.h), which a failure leaves absent.
  void WriteTo(std::size_t index, const std::wstring& target);
  // Passes over the archive so far: one for the listing, one more for each start from the beginning.
  std::size_t passes() const { return passes_; }

  // Read-callback state, public for the reader's callbacks.
  ArchiveInput input;
  std::vector<std::uint8_t> read_buffer;

 private:
  // A new reader at the archive's start; `code` receives the reader's result on failure.
  bool Restart(int& code);
  void CloseReader();

  struct ReaderFree {
    void operator()(::archive* reader) const;
  };

  std::wstring path_;
  std::unique_ptr<::archive, ReaderFree> reader_;
  std::size_t next_ = 0;  // the index of the entry whose header the reader gives next
  std::size_t passes_ = 0;
  std::vector<Entry> entries_;
  std::vector<std::wstring> paths_;
};

class seven_zip_extractor final : public extractor_intf {
 public:
  explicit seven_zip_extractor(const std::wstring& archive_path);

  const std::vector<std::wstring>& GetEntries() const override { return archive_->paths(); }
  void ExtractAll(const std::wstring& target_folder) override;
  void ExtractToFile(const std::wstring& entry_path, const std::wstring& target_path) override;
  std::vector<std::uint8_t> ExtractToBuffer(const std::wstring& entry_path) override;

  const SevenZipArchive& archive() const { return *archive_; }

 private:
  std::size_t Find(const std::wstring& entry_path) const;
  // Throws unless the entry is a file or folder whose path stays below a target folder.
  void CheckExtractable(std::size_t index) const;
  void ExtractDirectory(std::size_t index, const std::wstring& target);

  std::unique_ptr<SevenZipArchive> archive_;
};

}  // namespace plx::packers
