#include "packages/archive/unzip.h"

#include <bzlib.h>
#include <unzip.h>
#include <zlib.h>

#include <memory>
#include <string_view>
#include <vector>

#include "framework/strings/conversions.h"
#include "packages/archive/archive_files.h"
#include "packages/archive/entry_paths.h"
#include "packages/archive/extractor.h"
#include "platform/locales/code_pages.h"
#include "platform/base/errors.h"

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

// How an item's data is decoded: by the zip library itself, or read raw and decoded here.
enum class Decoder { library, bzip2 };

struct ZipMethod {
  unsigned long number;
  Decoder decoder;
};

// Every compression method this extractor decodes: stored and deflate by the zip library, bzip2 (which the
// library only hands over raw) by libbz2. An item packed with any other method is refused, nothing written.
constexpr ZipMethod kZipMethods[] = {{0, Decoder::library}, {8, Decoder::library}, {12, Decoder::bzip2}};

constexpr std::size_t kBlock = 0x10000;

// The library's own decoding, block by block into the file; the CRC is checked at the close.
std::uint32_t CopyDecoded(unzFile zip, EntryFileWriter& out) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return kUnzipCorrupt;
  std::vector<std::uint8_t> piece(kBlock);
  int n = 0;
  try {
    while ((n = unzReadCurrentFile(zip, piece.data(), unsigned(piece.size()))) > 0) out.Write(piece.data(), std::size_t(n));
  } catch (...) {
    unzCloseCurrentFile(zip);
    throw;
  }
  const int closed = unzCloseCurrentFile(zip);
  return n < 0 || closed != UNZ_OK ? kUnzipCorrupt : kUnzipOk;
}

// The raw bzip2 stream decoded here, block by block into the file; the size and CRC the directory records
// are checked, since the library checks neither for raw data.
std::uint32_t CopyBzip2(unzFile zip, const unz_file_info64& info, EntryFileWriter& out) {
  int method = 0;
  int level = 0;
  if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return kUnzipCorrupt;
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
    unzCloseCurrentFile(zip);
    return kUnzipCorrupt;
  }
  std::vector<char> packed(kBlock);
  std::vector<char> plain(kBlock);
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t produced = 0;
  bool ended = false;
  bool damaged = false;
  try {
    int n = 0;
    while (!damaged && (n = unzReadCurrentFile(zip, packed.data(), unsigned(packed.size()))) > 0) {
      // Bytes after the end of the stream are no part of the item.
      if (ended) {
        damaged = true;
        break;
      }
      stream.next_in = packed.data();
      stream.avail_in = unsigned(n);
      while (stream.avail_in > 0 && !ended) {
        stream.next_out = plain.data();
        stream.avail_out = unsigned(plain.size());
        const int code = BZ2_bzDecompress(&stream);
        if (code != BZ_OK && code != BZ_STREAM_END) {
          damaged = true;
          break;
        }
        const std::size_t got = plain.size() - stream.avail_out;
        out.Write(plain.data(), got);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(plain.data()), uInt(got));
        produced += got;
        ended = code == BZ_STREAM_END;
      }
      if (ended && stream.avail_in > 0) damaged = true;
    }
    if (n < 0) damaged = true;
  } catch (...) {
    BZ2_bzDecompressEnd(&stream);
    unzCloseCurrentFile(zip);
    throw;
  }
  BZ2_bzDecompressEnd(&stream);
  const int closed = unzCloseCurrentFile(zip);
  if (damaged || !ended || closed != UNZ_OK || produced != info.uncompressed_size || crc != info.crc) {
    return kUnzipCorrupt;
  }
  return kUnzipOk;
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
  const ZipMethod* method = nullptr;
  for (const ZipMethod& known : kZipMethods) {
    if (known.number == info.compression_method) method = &known;
  }
  if (!method) return kUnzipMethod;
  try {
    EntryFileWriter out(target);
    const std::uint32_t code = method->decoder == Decoder::library ? CopyDecoded(zip, out) : CopyBzip2(zip, info, out);
    if (code == kUnzipOk) out.Commit();
    return code;
  } catch (const extractor_exception& e) {
    return std::string_view(e.what()).starts_with("Cannot open") ? kUnzipNoFile : kUnzipWrite;
  }
}

// The archive opened through the system's file calls; null when it is no zip archive.
unzFile OpenZip(const std::wstring& zip_path) {
  zlib_filefunc64_def calls{};
  calls.zopen64_file = OpenCallback;
  calls.zread_file = ReadCallback;
  calls.zwrite_file = WriteCallback;
  calls.ztell64_file = TellCallback;
  calls.zseek64_file = SeekCallback;
  calls.zclose_file = CloseCallback;
  calls.zerror_file = ErrorCallback;
  return unzOpen2_64(&zip_path, &calls);
}

// The current item's directory record and its name; false when the record cannot be read.
bool CurrentItem(unzFile zip, unz_file_info64& info, std::wstring& name) {
  std::string raw(0x10000, '\0');
  if (unzGetCurrentFileInfo64(zip, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return false;
  }
  raw.resize(info.size_filename);
  name = ItemName(raw, info.flag);
  return true;
}

// Calls `visit` (zip, info, name) for each item in directory order; the first failure, a directory that
// cannot be read ending the walk; `visit` answers the item's own result.
template <class Visit>
std::uint32_t WalkItems(const std::wstring& zip_path, Visit visit) {
  const unzFile zip = OpenZip(zip_path);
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
    std::wstring name;
    record(CurrentItem(zip, info, name) ? visit(zip, info, name) : kUnzipSeek);
    walk = unzGoToNextFile(zip);
  }
  unzClose(zip);
  return first_failure;
}

}  // namespace

std::uint32_t UnzipFileToDirectory(const std::wstring& zip_path, const std::wstring& target_folder) {
  return WalkItems(zip_path, [&](unzFile zip, const unz_file_info64& info, const std::wstring& name) {
    return UnpackCurrent(zip, info, name, target_folder);
  });
}

std::uint32_t ListZipItemNames(const std::wstring& zip_path, std::vector<std::wstring>& names) {
  names.clear();
  return WalkItems(zip_path, [&](unzFile, const unz_file_info64&, const std::wstring& name) {
    names.push_back(name);
    return kUnzipOk;
  });
}

}  // namespace plx::packers
