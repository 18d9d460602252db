// The submit-file reader (see submit_file.h).
#include "services/submission/submit_file.h"

#include <cstring>
#include <exception>

#include "base/encoding/base64.h"
#include "base/generic_file/generic_file.h"
#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::projects::dorad::sample_submitter {

header_parser_error::header_parser_error(int code, const std::wstring& path, const char* reason)
    : exceptions::error(exceptions::error_formatted, code, "parsing {} failed: {}", path, reason) {}

}  // namespace plx::projects::dorad::sample_submitter

namespace plx::services::submission {

namespace {

using projects::dorad::sample_submitter::header_parser_error;

const log::LogSite kSite("smpl_subm", "5B3A91E7", __LINE__);

constexpr std::uint32_t Tag(const char (&text)[5]) {
  return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
         std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t kMetaRecordValue = 1001;

std::uint32_t LittleEndian(const std::uint8_t* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

std::wstring UpToNul(std::wstring text) {
  const std::size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

// Reads of one open submit file; every failure is a header_parser_error naming the file.
class ChunkReader {
 public:
  ChunkReader(root::CGenericFile& file, const std::wstring& path) : file_(file), path_(path) {}

  [[noreturn]] void Fail(int code, const char* reason) const { throw header_parser_error(code, path_, reason); }

  std::uint64_t Left() const { return file_.Size() > file_.Position() ? file_.Size() - file_.Position() : 0; }

  // A short read is a failure too; its code is the file's status, or end-of-file when the read itself worked.
  void Exact(void* buffer, std::uint32_t count, const char* reason = "read failed") {
    DWORD done = count;
    const bool read = file_.Read(buffer, &done);
    if (!read || done != count) Fail(StatusOr(ERROR_HANDLE_EOF), reason);
  }

  std::uint32_t Number() {
    std::uint8_t bytes[4];
    Exact(bytes, 4);
    return LittleEndian(bytes);
  }

  std::uint32_t Tag() {
    std::uint8_t bytes[4];
    Exact(bytes, 4, "couldn't read enough bytes for a magic");
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
  }

  void Skip(std::uint64_t count) {
    if (count == 0) return;
    if (!file_.Seek(static_cast<DWORD>(count), static_cast<LONG>(count >> 32), FILE_CURRENT)) {
      Fail(StatusOr(ERROR_SEEK), "couldn't seek");
    }
  }

  // The content of a chunk of `capacity` bytes at most: what fits is read, the rest skipped.
  std::vector<std::uint8_t> Field(std::uint32_t capacity) {
    const std::uint32_t length = Number();
    const std::uint32_t kept = length < capacity ? length : capacity;
    std::vector<std::uint8_t> content(kept);
    if (kept) Exact(content.data(), kept);
    Skip(length - kept);
    return content;
  }

  std::wstring Text(std::uint32_t capacity) {
    const std::vector<std::uint8_t> content = Field(capacity);
    return UpToNul(platform::from_utf16le(content));
  }

  std::uint32_t FixedNumber() {
    if (Number() != 4) Fail(ERROR_INVALID_PARAMETER, "couldn't read exact size");
    return Number();
  }

  // The content of a chunk of any length; a length beyond the bytes left fails before anything is allocated.
  std::vector<std::uint8_t> Unbounded() {
    const std::uint32_t length = Number();
    if (length > Left()) Fail(ERROR_HANDLE_EOF, "read failed");
    std::vector<std::uint8_t> content(length);
    if (length) Exact(content.data(), length);
    return content;
  }

 private:
  int StatusOr(DWORD fallback) const {
    return static_cast<int>(file_.LastError() != ERROR_SUCCESS ? file_.LastError() : fallback);
  }

  root::CGenericFile& file_;
  const std::wstring& path_;
};

std::uint32_t DecimalOrZero(const std::wstring& text) {
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

void ReadSubmitChunks(ChunkReader& in, std::uint64_t file_size, SubmitFileHeader& header) {
  if (in.Tag() != kSubmitFileMagic) in.Fail(ERROR_INVALID_PARAMETER, "file has incorrect magic");
  header.fileSize = static_cast<std::uint32_t>(file_size);
  bool data_found = false;
  while (in.Left() > 0) {
    const std::uint32_t tag = in.Tag();
    switch (tag) {
      case Tag("ADDR"): header.addr = in.Text(128); break;
      case Tag("GUID"): {
        const std::vector<std::uint8_t> content = in.Field(64);
        header.guid.assign(content.begin(), content.end());
        header.guid.resize(std::strlen(header.guid.c_str()));
        break;
      }
      case Tag("HASH"): {
        const std::vector<std::uint8_t> content = in.Field(32);
        header.hash.fill(0);
        std::memcpy(header.hash.data(), content.data(), content.size());
        header.hashSeen = true;
        break;
      }
      case Tag("META"): {
        const std::vector<std::uint8_t> content = in.Unbounded();
        header.meta = ReadMetaField(UpToNul(platform::from_utf16le(content)));
        break;
      }
      case Tag("NAME"): header.name = in.Text(520); break;
      case Tag("PROC"): header.proc = in.Text(520); break;
      case Tag("PROG"): header.prog = in.FixedNumber(); break;
      case Tag("SERV"): header.serv = in.Text(4096); break;
      case Tag("SHLD"): header.shld = in.Text(64); break;
      case Tag("SIZE"): header.size = in.FixedNumber(); break;
      case Tag("STYP"):
        header.submitType = in.FixedNumber();
        header.typeSeen = true;
        break;
      case Tag("SURL"): header.surl = in.Text(4096); break;
      case Tag("TRGR"): header.trgr = DecimalOrZero(in.Text(64)); break;
      case Tag("TYPE"): header.type = in.Text(130); break;
      case Tag("VIRU"): header.viru = in.Text(512); break;
      case Tag("VPS "):
        header.vps = in.FixedNumber();
        header.vpsPresent = true;
        break;
      case Tag("DATA"): {
        const std::uint64_t offset = file_size - in.Left() - 4;
        if (offset > 0xFFFFFFFFu) in.Fail(ERROR_INVALID_PARAMETER, "data offset does not fit into 32 bits");
        header.dataOffset = static_cast<std::uint32_t>(offset);
        data_found = true;
        break;
      }
      default: in.Skip(in.Number()); break;
    }
    if (data_found) break;
  }
  if (!header.typeSeen) in.Fail(ERROR_INVALID_PARAMETER, "submit type data missing");
  if (header.submitType == 0 && (!data_found || !header.hashSeen)) {
    in.Fail(ERROR_INVALID_PARAMETER, "data section not found or hash missing in submit file");
  }
}

}  // namespace

std::optional<std::string> ReadMetaField(const std::wstring& text) {
  std::vector<std::wstring> tokens;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(L'|', at), text.size());
    if (end > at) tokens.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (tokens.size() < 3) {
    log::Error(kSite, "META field format does not match.");
    return std::nullopt;
  }
  const std::vector<std::uint8_t> records = strings::Base64Decode(tokens[1]);
  if (records.empty()) return std::nullopt;  // not base64: the value is simply absent
  try {
    for (std::size_t at = 0; at < records.size();) {
      if (records.size() - at < 8) throw exceptions::error(ERROR_INVALID_DATA, "not enough data to read META field");
      const std::uint32_t type = LittleEndian(&records[at]);
      const std::uint32_t length = LittleEndian(&records[at + 4]);
      at += 8;
      if (length > records.size() - at) {
        throw exceptions::error(ERROR_INVALID_DATA, "not enough data to read META field");
      }
      if (type == kMetaRecordValue) {
        return std::string(reinterpret_cast<const char*>(&records[at]), length);
      }
      at += length;
    }
  } catch (const std::exception& e) {
    log::Error(kSite, e, "failed to parse META fields");
  }
  return std::nullopt;
}

SubmitFileHeader ParseSubmitFile(const std::wstring& path) {
  SubmitFileHeader header;
  root::CGenericFile file;
  try {
    file.SetPath(path);
    const DWORD opened = file.Open(root::CGenericFile::access_read, 0, true, 0);
    if (opened != ERROR_SUCCESS) throw header_parser_error(static_cast<int>(opened), path, "failed to open");
    ChunkReader reader(file, path);
    ReadSubmitChunks(reader, file.Size(), header);
    file.Close();
    header.parsed = true;
  } catch (const std::exception& e) {
    log::Error(kSite, "{}", e.what());
    file.Close();
    header = SubmitFileHeader{};
  }
  return header;
}

}  // namespace plx::services::submission
