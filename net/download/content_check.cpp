// The check of a downloaded file's bytes (see content_check.h).
#include "net/download/content_check.h"

#include <algorithm>

#include "base/generic_file/generic_file.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "framework/strings/hex.h"
#include "packages/formats/packed_file.h"
#include "platform/wide.h"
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

Signature Check(std::vector<std::uint8_t>& content, std::size_t want, const std::string& name) {
  Signature s;
  if (content.size() > 0xFFFFFFFFu) {
    s.error = ERROR_NOT_ENOUGH_MEMORY;
    log::Fatal(site(__LINE__), "HttpGet: unable to initialize CGenericFile for '{}', code {}", name, s.error);
    return s;
  }
  root::CGenericFile file;
  file.AttachMemory(content.data(), static_cast<DWORD>(content.size()), false);
  s.value.assign(want, 0);
  s.size = static_cast<DWORD>(want);
  s.valid = root::DSA_FileVerifyWithSigCompare(nullptr, nullptr, &file, k_check_flags, nullptr,
                                                want ? s.value.data() : nullptr, &s.size);
  return s;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) { return strings::BytesToHex(bytes.data(), bytes.size(), true, ""); }

bool Matches(const Signature& s, const std::vector<std::uint8_t>& expected) {
  return s.size == expected.size() && std::equal(expected.begin(), expected.end(), s.value.begin());
}

}  // namespace

std::uint32_t VerifyDownloadedContent(std::vector<std::uint8_t>& content, bool compressed,
                                      const std::vector<std::uint8_t>& expected, const std::wstring& file_name) {
  const std::string prefix = compressed ? "compressed " : "";
  const std::string name = platform::to_utf8(file_name);
  Signature outer = Check(content, compressed ? 0 : expected.size(), name);
  if (outer.error) return outer.error;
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
  if (!compressed) return 0;

  // Packed bytes that do not unpack are broken, whatever their outer signature says: never checked as they are.
  if (const std::uint32_t code = mervik::UnpackBufferInPlace(content); code != 0) {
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

}  // namespace plx::downloader
