/*
 * Reads a 7z archive through libarchive and writes its entries to files or into memory. Opening
 * runs one pass that records the path and kind of the entries, and the index in that list is how
 * the later calls name an entry. An extraction finds the index by path and ends in Decode, which
 * moves the reader to that entry and hands its data to a sink. The reader, the input's position
 * and next_ describe one state, so Restart resets them together.
 */
#include "packages/archive/seven_zip_extractor.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <functional>
#include <new>

#include "framework/strings/conversions.h"
#include "packages/archive/entry_paths.h"
#include "platform/base/errors.h"

namespace plx::packers {

namespace {

constexpr std::size_t kReadBufferSize = 0x40000;

// libarchive reads straight from the returned pointer, so read_buffer must keep its size and place
// while a reader is open. A result of 0 tells it that the input has ended.
la_ssize_t ReadCallback(::archive*, void* data, const void** buffer) {
  auto& self = *static_cast<SevenZipArchive*>(data);
  const std::int64_t n = self.input.Read(self.read_buffer.data(), self.read_buffer.size());
  *buffer = self.read_buffer.data();
  return n < 0 ? ARCHIVE_FATAL : static_cast<la_ssize_t>(n);
}

la_int64_t SeekCallback(::archive*, void* data, la_int64_t offset, int whence) {
  auto& self = *static_cast<SevenZipArchive*>(data);
  const int origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2;
  const std::int64_t position = self.input.Seek(offset, origin);
  return position < 0 ? ARCHIVE_FATAL : position;
}

la_int64_t SkipCallback(::archive*, void* data, la_int64_t request) {
  auto& self = *static_cast<SevenZipArchive*>(data);
  // Returning 0 means that nothing was skipped; libarchive then reads through the bytes instead,
  // so a failed seek does not end the pass here.
  return self.input.Seek(request, 1) < 0 ? 0 : request;
}

// libarchive turns the archive's UTF-16 names into text through the calling thread's locale, and under the
// C locale every name outside ASCII is lost. The reader therefore runs under a UTF-8 locale of its own,
// whatever locale the process has.
class Utf8NamesScope {
 public:
  // uselocale changes the calling thread only. If the locale cannot be made, utf8_ stays null and
  // the scope changes nothing.
  Utf8NamesScope() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (utf8_) previous_ = uselocale(utf8_);
  }
  ~Utf8NamesScope() {
    if (!utf8_) return;
    // The thread must leave the locale before it is freed, as freeing one still in use is
    // undefined.
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8NamesScope(const Utf8NamesScope&) = delete;
  Utf8NamesScope& operator=(const Utf8NamesScope&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = nullptr;
};

[[noreturn]] void ThrowOpen(int code, const std::wstring& path) {
  throw extractor_exception(exceptions::error_formatted, code, L"Cannot open input file \"{}\"", path);
}

[[noreturn]] void ThrowExtract(int code) { throw extractor_exception(code, "Cannot extract file"); }

}  // namespace

SevenZipArchive::SevenZipArchive(const std::wstring& path) : path_(path) {
  const Utf8NamesScope names;
  const DWORD opened = input.Open(path);
  if (opened != ERROR_SUCCESS) ThrowOpen(static_cast<int>(opened), path);
  try {
    read_buffer.resize(kReadBufferSize);
  } catch (const std::bad_alloc&) {
    throw extractor_exception("Cannot allocate buffer");
  }
  int code = 0;
  if (!Restart(code)) ThrowOpen(code, path);
  for (;;) {
    ::archive_entry* header = nullptr;
    const int result = archive_read_next_header(reader_.get(), &header);
    if (result == ARCHIVE_EOF) break;
    // libarchive's results fall with severity: a warning (-20) still comes with a usable header,
    // while ARCHIVE_FAILED (-25) and ARCHIVE_FATAL (-30) abandon the whole listing.
    if (result < ARCHIVE_WARN) ThrowOpen(result, path);
    const char* name = archive_entry_pathname_utf8(header);
    // A name that cannot be given as UTF-8 becomes an empty path; for a file, IsContainedEntryPath
    // then refuses it.
    const std::string utf8 = name ? name : "";
    const auto type = archive_entry_filetype(header);
    Entry entry;
    entry.directory = type == AE_IFDIR;
    entry.link = (type != AE_IFDIR && type != AE_IFREG) || archive_entry_hardlink(header) != nullptr;
    entry.path = NormalizeEntryPath(strings::FromUtf8(utf8.data(), utf8.size()), entry.directory);
    // paths_ and entries_ share their indexes. The path is copied here before the entry is moved
    // away.
    paths_.push_back(entry.path);
    entries_.push_back(std::move(entry));
    // After the loop next_ equals the number of entries, so the first extraction finds it past any
    // valid index and restarts.
    ++next_;
  }
}

// Members go in reverse order of declaration: reader_ is freed while input and read_buffer, which
// its callbacks use, still exist.
SevenZipArchive::~SevenZipArchive() = default;

void SevenZipArchive::ReaderFree::operator()(::archive* reader) const { archive_read_free(reader); }

void SevenZipArchive::CloseReader() { reader_.reset(); }

bool SevenZipArchive::Restart(int& code) {
  CloseReader();
  next_ = 0;
  ++passes_;
  if (input.Seek(0, 0) != 0) {
    code = static_cast<int>(GetLastError());
    return false;
  }
  reader_.reset(archive_read_new());
  ::archive* reader = reader_.get();
  if (!reader) {
    code = ARCHIVE_FATAL;
    return false;
  }
  archive_read_support_format_7zip(reader);
  archive_read_set_read_callback(reader, ReadCallback);
  archive_read_set_seek_callback(reader, SeekCallback);
  archive_read_set_skip_callback(reader, SkipCallback);
  // The callbacks receive this object's address, so it must not move while a reader is open. The
  // extractor keeps it behind a unique_ptr.
  archive_read_set_callback_data(reader, this);
  code = archive_read_open1(reader);
  if (code != ARCHIVE_OK) {
    CloseReader();
    return false;
  }
  return true;
}

// Headers are read and counted until the wanted one comes up. With next_ at 1, index 2 passes over
// entry 1, decodes entry 2 and leaves next_ at 3; asking for index 0 after that restarts. The sink
// may already have received blocks when a later one fails, so its caller must be ready to discard
// them.
void SevenZipArchive::Decode(std::size_t index, const std::function<void(const std::uint8_t*, std::size_t)>& sink) {
  if (index >= entries_.size()) ThrowExtract(-1);
  const Utf8NamesScope names;
  int code = 0;
  if ((!reader_ || next_ > index) && !Restart(code)) ThrowExtract(code);
  for (;;) {
    ::archive_entry* header = nullptr;
    const int result = archive_read_next_header(reader_.get(), &header);
    if (result < ARCHIVE_WARN || result == ARCHIVE_EOF) {
      // With reader_ null the next call restarts whatever next_ holds, so a failed reader is not
      // used again.
      CloseReader();
      ThrowExtract(result == ARCHIVE_EOF ? -1 : result);
    }
    if (next_++ != index) continue;
    std::uint8_t piece[0x10000];
    for (;;) {
      const la_ssize_t n = archive_read_data(reader_.get(), piece, sizeof piece);
      if (n == 0) return;
      if (n < 0) {
        const int failure = static_cast<int>(n);
        CloseReader();
        ThrowExtract(failure);
      }
      sink(piece, static_cast<std::size_t>(n));
    }
  }
}

std::vector<std::uint8_t> SevenZipArchive::Read(std::size_t index) {
  std::vector<std::uint8_t> bytes;
  Decode(index, [&](const std::uint8_t* piece, std::size_t n) { bytes.insert(bytes.end(), piece, piece + n); });
  return bytes;
}

void SevenZipArchive::WriteTo(std::size_t index, const std::wstring& target) {
  EntryFileWriter out(target);
  Decode(index, [&](const std::uint8_t* piece, std::size_t n) { out.Write(piece, n); });
  // Reached only when Decode returns normally; an exception passes this by and leaves the file
  // uncommitted.
  out.Commit();
}

seven_zip_extractor::seven_zip_extractor(const std::wstring& archive_path)
    : archive_(std::make_unique<SevenZipArchive>(archive_path)) {}

std::size_t seven_zip_extractor::Find(const std::wstring& entry_path) const {
  const std::wstring wanted = NormalizeEntryPath(entry_path, false);
  const auto& entries = archive_->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A folder's path ends with "\" after normalising, even when its name was empty, so size() - 1
    // below cannot wrap.
    const std::wstring& path = entries[i].path;
    // A folder entry is found with or without its trailing separator.
    const std::wstring_view compared =
        entries[i].directory ? std::wstring_view(path).substr(0, path.size() - 1) : std::wstring_view(path);
    // When several entries have the same path, the first in archive order is taken.
    if (SameEntryPath(compared, wanted)) return i;
  }
  throw extractor_exception(exceptions::error_formatted, L"Path \"{}\" does not exist in the archive", entry_path);
}

void seven_zip_extractor::CheckExtractable(std::size_t index) const {
  const SevenZipArchive::Entry& entry = archive_->entries()[index];
  if (entry.link) {
    throw extractor_exception(exceptions::error_formatted, L"Path \"{}\" is a link, cannot extract", entry.path);
  }
  if (!IsContainedEntryPath(entry.path)) {
    throw extractor_exception(exceptions::error_formatted, L"Path \"{}\" leaves the target folder", entry.path);
  }
}

void seven_zip_extractor::ExtractAll(const std::wstring& target_folder) {
  const auto& entries = archive_->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) CheckExtractable(i);
  CreateTargetDirectory(target_folder);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::wstring target = JoinEntryPath(target_folder, entries[i].path);
    if (entries[i].directory) {
      CreateTargetDirectory(target);
    } else {
      archive_->WriteTo(i, target);
    }
  }
}

void seven_zip_extractor::ExtractToFile(const std::wstring& entry_path, const std::wstring& target_path) {
  const std::size_t index = Find(entry_path);
  if (archive_->entries()[index].directory) {
    ExtractDirectory(index, target_path);
    return;
  }
  if (archive_->entries()[index].link) CheckExtractable(index);
  archive_->WriteTo(index, target_path);
}

void seven_zip_extractor::ExtractDirectory(std::size_t index, const std::wstring& target) {
  const auto& entries = archive_->entries();
  const std::wstring& folder = entries[index].path;
  std::vector<std::size_t> below;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The folder's path keeps its "\", so "a\" takes in "a\b.txt" but not "ab.txt".
    if (entries[i].path.size() < folder.size() || !SameEntryPath(entries[i].path.substr(0, folder.size()), folder)) {
      continue;
    }
    // Checking while collecting means that one refused entry stops the call before the target
    // folder is created.
    CheckExtractable(i);
    below.push_back(i);
  }
  CreateTargetDirectory(target);
  for (const std::size_t i : below) {
    const std::wstring relative = entries[i].path.substr(folder.size());
    // This is the folder's own entry, whose target was created above.
    if (relative.empty()) continue;
    const std::wstring path = JoinEntryPath(target, relative);
    if (entries[i].directory) {
      CreateTargetDirectory(path);
    } else {
      archive_->WriteTo(i, path);
    }
  }
}

std::vector<std::uint8_t> seven_zip_extractor::ExtractToBuffer(const std::wstring& entry_path) {
  const std::size_t index = Find(entry_path);
  if (archive_->entries()[index].directory) {
    throw extractor_exception(exceptions::error_formatted, L"Path \"{}\" is a directory, cannot extract to buffer",
                              entry_path);
  }
  if (archive_->entries()[index].link) CheckExtractable(index);
  return archive_->Read(index);
}

}  // namespace plx::packers
