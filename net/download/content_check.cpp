// The check of a downloaded file's bytes (see content_check.h).
#include "net/download/content_check.h"

#include <algorithm>

#include "base/generic_file/generic_file.h"
#include "base/log/front_end.h"
#include "base/root/files/file_handles.h"
#include "base/signing/signature_check.h"
#include "framework/strings/hex.h"
#include "packages/formats/packed_file.h"
#include "platform/base/wide.h"
#include "platform/windows.h"

namespace plx::downloader {

namespace {

log::LogSite site(int line) { return log::LogSite("dldwrap", "4A4B20A4", line); }

constexpr DWORD k_check_flags = 0x1004;  // a file object of its own, signature mode 4

struct Signature {
  bool valid = false;
  DWORD error = 0;  // a view that could not be made
  std::vector<std::uint8_t> value;  // the found value, cut to the expected length
  DWORD size = 0;                   // its full length
};

// A check of `file`, a view of the bytes in memory or of an open file.
Signature Check(root::CGenericFile& file, std::size_t want) {
  Signature s;
  s.value.assign(want, 0);
  s.size = static_cast<DWORD>(want);
  s.valid = root::DSA_FileVerifyWithSigCompare(nullptr, nullptr, &file, k_check_flags, nullptr,
                                                want ? s.value.data() : nullptr, &s.size);
  return s;
}

Signature Check(std::vector<std::uint8_t>& content, std::size_t want, const std::string& name) {
  if (content.size() > 0xFFFFFFFFu) {
    Signature s;
    s.error = ERROR_NOT_ENOUGH_MEMORY;
    log::Fatal(site(__LINE__), "HttpGet: unable to initialize CGenericFile for '{}', code {}", name, s.error);
    return s;
  }
  root::CGenericFile file;
  file.AttachMemory(content.data(), static_cast<DWORD>(content.size()), false);
  return Check(file, want);
}

std::string Hex(const std::vector<std::uint8_t>& bytes) { return strings::BytesToHex(bytes.data(), bytes.size(), true, ""); }

bool Matches(const Signature& s, const std::vector<std::uint8_t>& expected) {
  return s.size == expected.size() && std::equal(expected.begin(), expected.end(), s.value.begin());
}

// The verdict on the outer signature, logged; `decided` false when the compressed check goes on.
std::uint32_t Judge(const Signature& outer, bool compressed, const std::vector<std::uint8_t>& expected,
                    const std::string& name, bool& decided) {
  const std::string prefix = compressed ? "compressed " : "";
  decided = true;
  if (!outer.valid) {
    log::Error(site(__LINE__), "HttpGet: DSA verification has failed for {}'{}'", prefix, name);
    return 0xA001;
  }
  if (!compressed && !expected.empty()) {
    if (Matches(outer, expected)) {
      log::Info(site(__LINE__), "HttpGet: '{}' DSA verification was successfull", name);
      return 0;
    }
    log::Error(site(__LINE__), "HttpGet: DSA signature of '{}' is valid but doesn't match the expected value {}!",
               name, Hex(expected));
    return 0xA006;
  }
  log::Info(site(__LINE__), "HttpGet: {}'{}' DSA verification was successfull", prefix, name);
  decided = !compressed;
  return 0;
}

}  // namespace

std::uint32_t VerifyDownloadedFile(HANDLE handle, const std::vector<std::uint8_t>& expected,
                                   const std::wstring& file_name) {
  root::FileHandleRecord* record = nullptr;
  if (const DWORD error = root::BorrowFileHandle(handle, &record)) return error;
  root::CGenericFile file;
  const DWORD error = file.AttachHandle(record);
  // Bytes that cannot be viewed or read are bytes without a valid signature, as a short file is.
  Signature outer;
  if (error == ERROR_SUCCESS) outer = Check(file, expected.size());
  file.Close();
  root::CloseFile(record);
  if (error != ERROR_SUCCESS) return error;
  bool decided = true;
  return Judge(outer, false, expected, platform::to_utf8(file_name), decided);
}

namespace {

// The unpacking of bytes whose outer signature held, and the check of what they unpack to into `content`.
std::uint32_t JudgeUnpacked(const std::uint8_t* packed, std::size_t size, std::vector<std::uint8_t>& content,
                            const std::vector<std::uint8_t>& expected, const std::string& name) {
  // Packed bytes that do not unpack are broken, whatever their outer signature says: never checked as they are.
  if (const std::uint32_t code = mervik::UnpackBuffer(packed, size, content); code != 0) {
    log::Error(site(__LINE__), "HttpGet: unable to uncompress '{}', code {}", name, code);
    return 0xA002;
  }
  Signature inner = Check(content, expected.size(), name);
  if (inner.error) return inner.error;
  if (!inner.valid) {
    log::Error(site(__LINE__), "HttpGet: DSA verification has failed for {}'{}'", "uncompressed ", name);
    return 0xA001;
  }
  if (!expected.empty() && !Matches(inner, expected)) {
    log::Error(site(__LINE__), "HttpGet: DSA signature of {}'{}' is valid but doesn't match the expected value {}!",
               "uncompressed ", name, Hex(expected));
    return 0xA006;
  }
  log::Info(site(__LINE__), "HttpGet: {}'{}' DSA verification was successfull", "uncompressed ", name);
  return 0;
}

// A read-only view of a whole open file, unmapped at the end of its scope.
class FileView {
 public:
  explicit FileView(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
      error_ = GetLastError();
      return;
    }
    if (size.QuadPart > 0xFFFFFFFFll) {
      error_ = ERROR_NOT_ENOUGH_MEMORY;
      return;
    }
    size_ = static_cast<std::size_t>(size.QuadPart);
    if (size_ == 0) return;  // nothing to map: an empty view
    mapping_ = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping_) view_ = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0);
    if (!view_) error_ = GetLastError();
  }
  ~FileView() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  DWORD error() const { return error_; }
  std::uint8_t* data() const { return static_cast<std::uint8_t*>(view_); }
  std::size_t size() const { return size_; }

 private:
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  std::size_t size_ = 0;
  DWORD error_ = 0;
};

}  // namespace

std::uint32_t VerifyDownloadedContent(std::vector<std::uint8_t>& content, bool compressed,
                                      const std::vector<std::uint8_t>& expected, const std::wstring& file_name) {
  const std::string name = platform::to_utf8(file_name);
  Signature outer = Check(content, compressed ? 0 : expected.size(), name);
  if (outer.error) return outer.error;
  bool decided = true;
  const std::uint32_t verdict = Judge(outer, compressed, expected, name, decided);
  if (decided) return verdict;
  return JudgeUnpacked(content.data(), content.size(), content, expected, name);
}

std::uint32_t VerifyDownloadedPackedFile(HANDLE handle, const std::vector<std::uint8_t>& expected,
                                         const std::wstring& file_name, std::vector<std::uint8_t>& content) {
  const FileView view(handle);
  if (view.error()) return view.error();
  const std::string name = platform::to_utf8(file_name);
  Signature outer;
  {
    root::CGenericFile file;
    file.AttachMemory(view.data(), static_cast<DWORD>(view.size()), false);
    outer = Check(file, 0);
  }
  bool decided = true;
  const std::uint32_t verdict = Judge(outer, true, expected, name, decided);
  if (decided) return verdict;
  return JudgeUnpacked(view.data(), view.size(), content, expected, name);
}

}  // namespace plx::downloader
