#include "packages/sfx/sfx_reader.h"

#include <cstring>
#include <cwctype>

#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "framework/exceptions/exceptions.h"
#include "packages/formats/chunk_stream.h"
#include "packages/formats/packed_file.h"
#include "packages/files/safe_names.h"

namespace plx::mervik {

std::wstring LowerName(const std::wstring& name) {
  std::wstring lower = name;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower;
}

namespace PkgReader {

namespace {

using exceptions::error;
using exceptions::error_formatted;

constexpr int kBadFormat = ERROR_BAD_FORMAT;  // 11
constexpr char kMagic[] = "PLXsetupSelfExt2";
constexpr char kTrailerTag[] = "PLXSig2B";
constexpr std::uint64_t kTrailerSize = 72;

constexpr std::uint32_t kTagCmdl = MakeTag("CMDL");
constexpr std::uint32_t kTagSfxn = MakeTag("SFXN");
constexpr std::uint32_t kTagList = MakeTag("LIST");
constexpr std::uint32_t kTagFile = MakeTag("FILE");
constexpr std::uint32_t kTagPtrl = MakeTag("PTRL");
constexpr std::uint32_t kTagName = MakeTag("NAME");
constexpr std::uint32_t kTagXnam = MakeTag("XNAM");
constexpr std::uint32_t kTagType = MakeTag("TYPE");

const log::LogSite kSite("pkgreader", "5F0C0A11", __LINE__);

const char* KindText(std::uint8_t kind) {
  switch (kind) {
    case 1: return "RAW_FILE";
    case 2: return "SPECIAL_VPX";
    case 3: return "FULL_VPX";
    default: return "";
  }
}

bool EndsWith(Reader& reader, std::uint64_t end, const char* text, std::size_t length) {
  if (end < length) return false;
  return reader.ReadString(length, end - length, true) == std::string(text, length);
}

std::uint32_t U32At(Reader& reader, std::uint64_t at) {
  const ReadBlock block = reader.Read(4, at, true);
  return ReadLe32(block.data());
}

void SetTimes(const std::wstring& path, std::uint64_t unix_seconds) {
  const ULONGLONG ticks = (unix_seconds + 11644473600ull) * 10000000ull;
  FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetFileTime(file, nullptr, &time, &time);
  CloseHandle(file);
}

// The place of a PE image's checksum and security-directory entry in `bytes`; false for no PE image.
bool AuthenticodeFields(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t& checksum,
                        std::uint64_t& entry) {
  if (size < 64 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::uint64_t pe = ReadLe32(bytes + 60);
  if (pe + 24 > size || std::memcmp(bytes + pe, "PE\0\0", 4) != 0) return false;
  const std::uint16_t machine = std::uint16_t(bytes[pe + 4] | bytes[pe + 5] << 8);
  const bool wide = machine == 0x8664 || machine == 0x200 || machine == 0x284 || machine == 0xAA64;
  checksum = pe + 88;
  entry = pe + (wide ? 168 : 152);
  return entry + 8 <= size;
}

// The trailer signs every byte before it. Authenticode signing after it changes the image's checksum and
// its security-directory entry (and appends the table, which lies past the trailer): those alone may differ
// from what was signed, where the signer had them zero.
bool VerifyTrailer(const std::uint8_t* bytes, std::uint64_t size) {
  if (root::DSA_MemoryVerify(bytes, DWORD(size), 2)) return true;
  std::uint64_t checksum = 0;
  std::uint64_t entry = 0;
  if (!AuthenticodeFields(bytes, size, checksum, entry)) return false;
  std::vector<std::uint8_t> unsigned_form(bytes, bytes + size);
  std::memset(unsigned_form.data() + checksum, 0, 4);
  std::memset(unsigned_form.data() + entry, 0, 8);
  return root::DSA_MemoryVerify(unsigned_form.data(), DWORD(size), 2);
}

}  // namespace

SfxReader::SfxReader(std::shared_ptr<Reader> reader, std::shared_ptr<void> owner)
    : reader_(std::move(reader)), owner_(std::move(owner)) {}

std::uint64_t SfxReader::FindEnd() {
  Reader& reader = *reader_;
  const std::uint64_t size = reader.GetSize();
  std::uint64_t end = size;
  if (size >= 64 && reader.ReadString(2, 0, true) == "MZ") {
    const std::uint32_t pe = U32At(reader, 60);
    if (std::uint64_t{pe} + 24 <= size && reader.ReadString(4, pe, true) == std::string("PE\0\0", 4)) {
      const ReadBlock machine_field = reader.Read(2, pe + 4, true);
      const std::uint16_t machine = std::uint16_t(machine_field.data()[0] | machine_field.data()[1] << 8);
      const bool wide = machine == 0x8664 || machine == 0x200 || machine == 0x284 || machine == 0xAA64;
      const std::uint64_t directory = pe + (wide ? 168 : 152);
      if (directory + 4 <= size) {
        const std::uint32_t certificates = U32At(reader, directory);
        // A certificate table outside the file cannot end the container.
        if (certificates != 0 && certificates <= size) end = certificates;
      }
    }
  }
  if (end > 7) {
    const std::string tail = reader.ReadString(7, end - 7, true);
    int zeros = 0;
    while (zeros < 7 && tail[6 - zeros] == '\0') ++zeros;
    end -= zeros;
  }
  reader.SetPosition(end);
  return end;
}

void SfxReader::Open() {
  Reader& reader = *reader_;
  std::uint64_t end = FindEnd();
  if (EndsWith(reader, end, kTrailerTag, 8)) {
    if (end < kTrailerSize) throw error(kBadFormat, "SfxReader: invalid sfx signature!");
    // The trailer signs every byte before it: the container is only trusted when that holds.
    if (end > 0xFFFFFFFFull) throw error(kBadFormat, "SfxReader: invalid sfx signature!");
    const ReadBlock signed_part = reader.Read(end, 0, true);
    if (!VerifyTrailer(signed_part.data(), end)) throw error(kBadFormat, "SfxReader: invalid sfx signature!");
    end -= kTrailerSize;
  }
  if (EndsWith(reader, end, "EDAT", 4)) {
    if (end < 8) throw error(kBadFormat, "SfxReader: invalid sfx magic!");
    const std::uint32_t n = U32At(reader, end - 8);
    if (n > end - 8) throw error(-1, "MemoryReader: unable to read memory, out of range!");
    ParseExtraData(reader.Read(n, end - 8 - n, true));
    end -= std::uint64_t{n} + 8;
  }
  if (!EndsWith(reader, end, kMagic, 16)) throw error(kBadFormat, "SfxReader: invalid sfx magic!");
  if (end < 20) throw error(kBadFormat, "SfxReader: invalid sfx magic!");
  const std::uint32_t header = U32At(reader, end - 20);
  // The header lies between its offset and the offset field; one that points past the field is damaged.
  if (header > end - 20) throw error(kBadFormat, "SfxReader: invalid header offset!");
  const ReadBlock packed = reader.Read(end - 20 - header, header, true);
  std::vector<std::uint8_t> copy(packed.data(), packed.data() + packed.size());
  std::vector<std::uint8_t> unpacked;
  CMFile file(copy.data(), std::uint32_t(copy.size()));
  const std::uint32_t code = copy.empty() ? kErrorNotPacked : UnpackStream(file, unpacked);
  if (code != 0) throw error(error_formatted, int(code), "SfxReader: file header uncompress failed, code {}!", code);
  ParseHeader(unpacked.data(), unpacked.size());
}

void SfxReader::ParseExtraData(const ReadBlock& section) {
  std::uint64_t rest = section.size();
  while (rest > 0) {
    if (rest < 8) throw error(-1, "MemoryReader: unable to read memory, out of range!");
    const std::string name(reinterpret_cast<const char*>(section.data() + rest - 4), 4);
    const std::uint32_t d = ReadLe32(section.data() + rest - 8);
    if (d > rest - 8) throw error(-1, "MemoryReader: unable to read memory, out of range!");
    const std::uint8_t* data = section.data() + rest - 8 - d;
    extra_data[name] = std::string(reinterpret_cast<const char*>(data), d);
    log::Debug(kSite, "SfxReader: edat loaded ({}, {})", name, d);
    rest -= std::uint64_t{d} + 8;
  }
}

void SfxReader::ParseHeader(const std::uint8_t* bytes, std::size_t size) {
  ChunkReader top(std::span(bytes, size));
  Chunk chunk;
  while (top.Next(&chunk)) {
    if (chunk.tag == kTagCmdl) {
      command_line = chunk.AsText();
    } else if (chunk.tag == kTagSfxn) {
      container_name = chunk.AsText();
    } else if (chunk.tag == kTagList) {
      files.clear();
      ChunkReader list(chunk.payload);
      Chunk record;
      while (list.Next(&record)) {
        if (record.tag != kTagFile) continue;
        SfxEntry entry;
        ChunkReader fields(record.payload);
        Chunk field;
        while (fields.Next(&field)) {
          if (field.tag == kTagPtrl) {
            if (field.payload.size() != 12) {
              throw error(error_formatted, kBadFormat, "SfxReader: invalid PTRL payload size, {}",
                          field.payload.size());
            }
            entry.offset = ReadLe32(field.payload.data());
            entry.stored_size = ReadLe32(field.payload.data() + 4);
            entry.time = ReadLe32(field.payload.data() + 8);
          } else if (field.tag == kTagType) {
            if (field.payload.size() != 1) {
              throw error(error_formatted, kBadFormat, "SfxReader: invalid TYPE payload size, {}",
                          field.payload.size());
            }
            entry.kind = field.payload[0];
          } else if (field.tag == kTagName) {
            entry.name = field.AsText();
          } else if (field.tag == kTagXnam) {
            entry.extra_name = field.AsText();
          }
        }
        if (entry.name.empty()) throw error(kBadFormat, "SfxReader: file does not have required name!");
        log::Debug(kSite, L"SfxReader: file info loaded ({}, {}, {}B, {})", entry.name,
                   entry.extra_name.empty() ? std::wstring(L"-") : entry.extra_name, entry.stored_size,
                   strings::FromUtf8(KindText(entry.kind), std::strlen(KindText(entry.kind))));
        files[LowerName(entry.name)] = entry;
      }
    }
  }
}

bool SfxReader::HasFile(const std::wstring& name) const { return files.count(LowerName(name)) != 0; }

void SfxReader::ExtractByName(const std::wstring& folder, const std::wstring& name, std::uint32_t flags) {
  const auto found = files.find(LowerName(name));
  if (found == files.end()) {
    throw error(error_formatted, ERROR_FILE_NOT_FOUND, L"SfxReader: file '{}' was not found, code {}", name, 2);
  }
  files::create_directories(folder);
  if (std::exception_ptr failure = ExtractFile(folder, found->first, found->second, flags)) {
    std::rethrow_exception(failure);
  }
}

std::exception_ptr SfxReader::ExtractFile(const std::wstring& folder, const std::wstring& name_for_messages,
                                          const SfxEntry& entry, std::uint32_t flags) {
  try {
    const unsigned shift = entry.kind >= 1 && entry.kind <= 3 ? 4u * (entry.kind - 1u) : 32u;
    const std::uint32_t bits = shift < 32 ? (flags >> shift) & 0xF : 0;
    const bool write_name = bits & 0x1;
    const bool unpack_name = bits & 0x2;
    const bool write_extra = (bits & 0x4) && !entry.extra_name.empty();
    const bool unpack_extra = bits & 0x8;
    if (!write_name && !write_extra) return nullptr;
    const ReadBlock stored = reader_->Read(entry.stored_size, entry.offset, true);
    std::vector<std::uint8_t> unpacked;
    if ((write_name && unpack_name) || (write_extra && unpack_extra)) {
      log::Debug(kSite, L"SfxReader: decompressing file '{}' ...", entry.name);
      std::vector<std::uint8_t> copy(stored.data(), stored.data() + stored.size());
      CMFile file(copy.data(), std::uint32_t(copy.size()));
      const std::uint32_t code = copy.empty() ? kErrorNotPacked : UnpackStream(file, unpacked);
      if (code != 0) {
        throw error(error_formatted, int(code), L"SfxReader: unable to uncompress the payload '{}', code {}",
                    name_for_messages, code);
      }
    }
    auto write = [&](const std::wstring& name, bool unpack) {
      // The name comes from the container: it must stay a file of the target folder.
      if (!IsSafeFileName(name)) {
        throw error(error_formatted, ERROR_INVALID_NAME, L"SfxReader: file name '{}' leaves its folder!", name);
      }
      log::Debug(kSite, L"SfxReader: extracting file '{}' ...", name);
      const std::wstring path = files::combine_path(folder, name);
      if (unpack) {
        files::set_file_content(path, unpacked.data(), unpacked.size(), files::content_create_always);
      } else {
        files::set_file_content(path, stored.data(), std::size_t(stored.size()), files::content_create_always);
      }
      SetTimes(path, entry.time);
    };
    if (write_name) write(entry.name, unpack_name);
    if (write_extra) write(entry.extra_name, unpack_extra);
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace PkgReader
}  // namespace plx::mervik
