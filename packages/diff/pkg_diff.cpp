#include "packages/diff/pkg_diff.h"

#include <zlib.h>

#include <cstdlib>
#include <new>

#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "packages/diff/diff_format.h"
#include "packages/diff/diff_methods.h"
#include "packages/files/disk_file.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

const log::LogSite kInitSite("diffsto", "D1FF0B01", __LINE__);
const log::LogSite kApplySite("diffsto", "D1FF0B01", __LINE__);
const log::LogSite kSaveSite("diffsto", "D1FF0B01", __LINE__);

constexpr DWORD kSignatureMode = 2;

// The record's method, chosen in the order the flags are tested.
DWORD RunMethod(DiffMethods& methods, DiffRecord& record, std::span<const std::uint8_t> data) {
  if (record.flags & kDiffRecordStored) return methods.Stored(record, data);
  if (record.flags & (kDiffDbtg | kDiffRecordMerge)) return methods.Merge(record, data);
  if (record.IsPoolRecord()) return 0;  // the pool step is the whole of it
  if (record.flags & (kDiffBs | kDiffPe2)) return methods.Bspatch(record, data);
  return methods.Program(record, data);
}

}  // namespace

DWORD PkgDiff::ReadWhole(const std::wstring& path) {
  CUFile file;
  if (!file.Open(path)) {
    log::Error(kInitSite, L"Init: opening file '{}' has failed with code {}", path, file.LastError());
    return file.LastError();
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(file.GetSize());
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  if (!file.Read(bytes.data(), std::uint32_t(bytes.size()), nullptr)) {
    log::Error(kInitSite, L"Init: reading file '{}' has failed with code {}", path, file.LastError());
    return file.LastError();
  }
  return Init(std::move(bytes));
}

DWORD PkgDiff::Init(std::vector<std::uint8_t> package) {
  // A plain package stays as read.
  UnpackBufferInPlace(package);
  Hold(std::move(package), nullptr, nullptr);
  return 0;
}

void PkgDiff::Hold(std::vector<std::uint8_t> read, std::unique_ptr<CMapFile> view, ZeroedBytes rebuilt,
                   std::size_t rebuilt_size) {
  if (view) {
    content_ = std::span<const std::uint8_t>(view->View(), view->GetSize());
  } else if (rebuilt) {
    content_ = std::span<const std::uint8_t>(rebuilt.get(), rebuilt_size);
  } else {
    content_ = read;
  }
  read_.swap(read);
  original_.swap(view);
  rebuilt_.swap(rebuilt);
}

DWORD PkgDiff::Init(const std::wstring& path) {
  auto view = std::make_unique<CMapFile>();
  // Whatever keeps the file from a view (an empty file among them), the read reports or handles.
  if (view->OpenMapping(path) != 0) return ReadWhole(path);
  std::vector<std::uint8_t> unpacked;
  if (UnpackBuffer(view->View(), view->GetSize(), unpacked) == 0) {
    Hold(std::move(unpacked), nullptr, nullptr);
  } else {
    // A plain package is used where it lies; the view shares the file with readers only.
    Hold({}, std::move(view), nullptr);
  }
  return 0;
}

namespace {

// `allocate(size)` gives `size` zeroed bytes for the new package, kept by the caller only on success.
template <class Allocate>
DWORD RebuildUnguarded(std::span<const std::uint8_t> old_package, std::span<const std::uint8_t> diff,
                       Allocate&& allocate, std::vector<std::uint8_t>* signature) {
  if (diff.empty()) return ERROR_NOT_ENOUGH_MEMORY;
  if (diff.size() > 0xFFFFFFFFu) return kErrorBadDiff;
  // The memory files only read: their blocks are handed out as const.
  CMFile file(const_cast<std::uint8_t*>(diff.data()), std::uint32_t(diff.size()));
  DiffHeader header;
  if (const DWORD error = ReadDiffHeader(file, &header)) {
    log::Error(kApplySite, "ApplyDiff: loading diff content has failed with code {}", error);
    return error;
  }
  if (header.new_size > kMaxDiffPackageSize) {
    log::Error(kApplySite, "ApplyDiff: new package size {} exceeds the limit {}", header.new_size, kMaxDiffPackageSize);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  const std::span<std::uint8_t> rebuilt = allocate(std::size_t(header.new_size));
  DiffMethods methods(old_package, rebuilt);
  CMFile records(const_cast<std::uint8_t*>(header.content), header.content_length);
  std::vector<std::uint8_t> data;
  DWORD result = 0;
  while (records.Position() < header.content_length) {
    DiffRecord record;
    if (const DWORD error = ReadDiffRecord(records, &record)) {
      result = error;
      break;
    }
    if (record.packed_length == 0) {
      if (const DWORD error = methods.Unchanged(record)) result = error;
      continue;
    }
    if (!record.data) {
      result = ERROR_NOT_ENOUGH_MEMORY;
      continue;
    }
    // No zlib stream inflates to more than 1032 times its length: a larger claim is refused as memory that
    // cannot be had, before it is allocated.
    if (record.unpacked_length > kMaxDiffPackageSize ||
        record.unpacked_length > std::uint64_t{record.packed_length} * 1032 + 1024) {
      result = ERROR_NOT_ENOUGH_MEMORY;
      continue;
    }
    try {
      data.assign(record.unpacked_length, 0);
    } catch (const std::bad_alloc&) {
      result = ERROR_NOT_ENOUGH_MEMORY;
      continue;
    }
    uLongf inflated = record.unpacked_length;
    // Fewer bytes than announced would stand zeros in for the record's data.
    if (uncompress(data.data(), &inflated, record.data, record.packed_length) != Z_OK ||
        inflated != record.unpacked_length) {
      result = kErrorBadDiff;
      continue;
    }
    DWORD code = RunMethod(methods, record, data);
    if (code == 0 && result == 0 && record.IsPoolRecord()) code = methods.PoolStep(record, data);
    if (code != 0) result = code;
  }
  data.clear();
  data.shrink_to_fit();
  if (result != 0) return result;
  signature->assign(header.signature, header.signature + header.signature_length);
  return 0;
}

}  // namespace

DWORD RebuildFromDiff(std::span<const std::uint8_t> old_package, std::span<const std::uint8_t> diff,
                      std::vector<std::uint8_t>* new_package, std::vector<std::uint8_t>* signature) {
  // Any exception inside (memory exhaustion among them) fails the diff as malformed.
  try {
    std::vector<std::uint8_t> rebuilt;
    std::vector<std::uint8_t> rebuilt_signature;
    const auto allocate = [&rebuilt](std::size_t size) {
      rebuilt.assign(size, 0);
      return std::span<std::uint8_t>(rebuilt);
    };
    const DWORD result = RebuildUnguarded(old_package, diff, allocate, &rebuilt_signature);
    if (result != 0) return result;
    new_package->swap(rebuilt);
    signature->swap(rebuilt_signature);
    return 0;
  } catch (...) {
    return kErrorBadDiff;
  }
}

DWORD PkgDiff::ApplyDiff(std::span<const std::uint8_t> diff) {
  try {
    ZeroedBytes rebuilt;
    std::size_t rebuilt_size = 0;
    std::vector<std::uint8_t> rebuilt_signature;
    // Fresh pages from the system are zero already: a large package is not cleared a second time.
    const auto allocate = [&](std::size_t size) {
      rebuilt.reset(static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1)));
      if (!rebuilt) throw std::bad_alloc();
      rebuilt_size = size;
      return std::span<std::uint8_t>(rebuilt.get(), size);
    };
    const DWORD result = RebuildUnguarded(content_, diff, allocate, &rebuilt_signature);
    if (result != 0) return result;
    Hold({}, nullptr, std::move(rebuilt), rebuilt_size);
    signature_.swap(rebuilt_signature);
    return 0;
  } catch (...) {
    return kErrorBadDiff;
  }
}

DWORD PkgDiff::Save(const std::wstring& path, const Signature64& expected) {
  const std::size_t signature_size = signature_.size();
  const std::size_t tag_size = signature_size == 40 || signature_size == 64 ? 8 : 0;
  if (content_.size() < signature_size + tag_size) return kErrorBadDiff;
  CUFile file;
  if (!file.Create(path)) {
    log::Error(kSaveSite, L"Save: creating file '{}' has failed with code {}", path, file.LastError());
    return file.LastError();
  }
  const char* tag = signature_size == 40 ? "PLXSignd" : "PLXSig2B";
  const auto body = std::uint32_t(content_.size() - signature_size - tag_size);
  if (!file.Write(content_.data(), body, nullptr) ||
      !file.Write(signature_.data(), std::uint32_t(signature_size), nullptr) ||
      !file.Write(tag, std::uint32_t(tag_size), nullptr)) {
    log::Error(kSaveSite, L"Save: writing file '{}' has failed with code {}", path, file.LastError());
    return file.LastError();
  }
  file.Close();
  if (!root::DSA_FileVerifyWithSigCompare(path.c_str(), expected.data(), nullptr, kSignatureMode, nullptr, nullptr,
                                          nullptr)) {
    log::Error(kSaveSite, L"Save: DSA_FileVerify('{}') has failed.", path);
    return kErrorDiffSignature;
  }
  return 0;
}

}  // namespace plx::mervik
