#include "packages/archive/unzip.h"

#include <unzip.h>

#include <memory>
#include <string_view>
#include <vector>

#include "framework/strings/conversions.h"
#include "packages/archive/archive_files.h"
#include "packages/archive/entry_paths.h"
#include "packages/archive/extractor.h"
#include "platform/code_pages.h"
#include "platform/errors.h"

namespace plx::packers {

namespace {

constexpr unsigned long kUtf8NameFlag = 0x800;
constexpr unsigned long kEncryptedFlag = 0x1;
constexpr unsigned kUnixHost = 3;
constexpr unsigned long kUnixTypeMask = 0170000;
constexpr unsigned long kUnixRegular = 0100000;
constexpr unsigned long kUnixDirectory = 0040000;
constexpr unsigned long kReparsePointAttribute = 0x400;

// minizip's file calls over an ArchiveInput; the "file name" handed to unzOpen2_64 is the wide path.
voidpf OpenCallback(voidpf, const void* name, int) {
  auto input = std::make_unique<ArchiveInput>();
  if (input->Open(*static_cast<const std::wstring*>(name)) != ERROR_SUCCESS) return nullptr;
  return input.release();
}

uLong ReadCallback(voidpf, voidpf stream, void* buffer, uLong size) {
  const std::int64_t n = static_cast<ArchiveInput*>(stream)->Read(buffer, size);
  return n < 0 ? 0 : static_cast<uLong>(n);
}

uLong WriteCallback(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellCallback(voidpf, voidpf stream) {
  const std::int64_t position = static_cast<ArchiveInput*>(stream)->Seek(0, 1);
  return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long SeekCallback(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  const int from = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? 1 : 2;
  return static_cast<ArchiveInput*>(stream)->Seek(static_cast<std::int64_t>(offset), from) < 0 ? -1 : 0;
}

int CloseCallback(voidpf, voidpf stream) {
  delete static_cast<ArchiveInput*>(stream);
  return 0;
}

int ErrorCallback(voidpf, voidpf) { return 0; }

std::wstring ItemName(const std::string& raw, unsigned long flags) {
  if (flags & kUtf8NameFlag) return strings::FromUtf8(raw.data(), raw.size());
  return strings::to_wide(raw.data(), raw.size(), CP_OEMCP);
}

// A symbolic link from a Unix host, anything there that is neither file nor folder, or a reparse point.
bool IsLink(const unz_file_info64& info) {
  if ((info.version >> 8) != kUnixHost) return (info.external_fa & kReparsePointAttribute) != 0;
  const unsigned long type = (info.external_fa >> 16) & kUnixTypeMask;
  return type != 0 && type != kUnixRegular && type != kUnixDirectory;
}

// Unpacks the current item; its result code.
std::uint32_t UnpackCurrent(unzFile zip, const unz_file_info64& info, const std::wstring& name,
                            const std::wstring& folder) {
  const bool directory = !name.empty() && (name.back() == L'/' || name.back() == L'\\');
  const std::wstring path = NormalizeEntryPath(name, directory);
  if (IsLink(info) || !IsContainedEntryPath(path)) return kUnzipNoFile;
  const std::wstring target = JoinEntryPath(folder, path);
  if (directory) {
    try {
      CreateTargetDirectory(target);
    } catch (const std::exception&) {
      return kUnzipNoFile;
    }
    return kUnzipOk;
  }
  if (info.flag & kEncryptedFlag) return kUnzipPassword;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return kUnzipCorrupt;
  std::vector<std::uint8_t> bytes;
  std::uint8_t piece[0x10000];
  int n = 0;
  while ((n = unzReadCurrentFile(zip, piece, sizeof piece)) > 0) bytes.insert(bytes.end(), piece, piece + n);
  // A CRC mismatch shows at the close.
  const int closed = unzCloseCurrentFile(zip);
  if (n < 0 || closed != UNZ_OK) return kUnzipCorrupt;
  try {
    WriteEntryFile(target, bytes);
  } catch (const extractor_exception& e) {
    return std::string_view(e.what()).starts_with("Cannot open") ? kUnzipNoFile : kUnzipWrite;
  }
  return kUnzipOk;
}

}  // namespace

std::uint32_t UnzipFileToDirectory(const std::wstring& zip_path, const std::wstring& target_folder) {
  zlib_filefunc64_def calls{};
  calls.zopen64_file = OpenCallback;
  calls.zread_file = ReadCallback;
  calls.zwrite_file = WriteCallback;
  calls.ztell64_file = TellCallback;
  calls.zseek64_file = SeekCallback;
  calls.zclose_file = CloseCallback;
  calls.zerror_file = ErrorCallback;
  const unzFile zip = unzOpen2_64(&zip_path, &calls);
  if (!zip) return kUnzipBadHandle;

  std::uint32_t first_failure = kUnzipOk;
  const auto record = [&](std::uint32_t code) {
    if (first_failure == kUnzipOk) first_failure = code;
  };
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return kUnzipSeek;
  }
  int walk = unzGoToFirstFile(zip);
  for (ZPOS64_T item = 0; item < global.number_entry; ++item) {
    if (walk != UNZ_OK) {
      record(kUnzipSeek);
      break;
    }
    unz_file_info64 info{};
    std::string raw(0x10000, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      record(kUnzipSeek);
    } else {
      raw.resize(info.size_filename);
      record(UnpackCurrent(zip, info, ItemName(raw, info.flag), target_folder));
    }
    walk = unzGoToNextFile(zip);
  }
  unzClose(zip);
  return first_failure;
}

}  // namespace plx::packers
