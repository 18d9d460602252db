#include "packages/engine/cross_diff.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/crypto/sha256.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "base/signing/signature_check.h"
#include "base/signing/verified_file.h"
#include "framework/strings/hex.h"
#include "net/transport/curl.h"
#include "net/transport/win_http.h"
#include "packages/diff/diff_format.h"
#include "packages/diff/pkg_diff.h"
#include "packages/formats/package_file.h"
#include "platform/windows.h"
#include "settings/error_texts/error_texts.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("engine", "7C2E5B1C", line); }

constexpr std::uint8_t kMagic[8] = {'P', 'L', 'X', 'D', 'i', 'f', 'f', 0};
constexpr std::size_t kHeaderSize = 88;
constexpr std::size_t kLengthOffset = 80;
// The diff server asked when "servers.def" names none.
constexpr wchar_t kDefaultCrossDiffServer[] = L"crossdiff.dorad.invalid";

struct Mapping {
  const wchar_t* target;
  const wchar_t* source;
};
constexpr Mapping kTargetedMappings[] = {{L"vps_defs_common", L"vps_32"}, {L"vps_defs_boot", L"vps_boot32"}};

std::uint32_t ReadLe(const std::uint8_t* p, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | p[i];
  return value;
}

std::wstring NewestFile(const std::wstring& folder, const PackageRecord& record) {
  return files::combine_path(folder,
                             MakePackageFileName(record.name, record.versions.empty() ? 0xFFFFFFFF : record.versions[0].version));
}

std::wstring SignatureText(const Signature64& signature) {
  return strings::BytesToHexW(signature.data(), signature.size(), true, L"");
}

std::wstring DigestText(const std::wstring& text) {
  const std::string narrow(text.begin(), text.end());  // hexadecimal digits only
  std::uint8_t digest[32];
  root::sha256_compute(narrow.data(), narrow.size(), digest);
  return strings::BytesToHexW(digest, sizeof(digest), true, L"");
}

bool Verifies(const std::wstring& path, const Signature64& signature) {
  return root::DSA_FileVerifyWithSigCompare(path.c_str(), signature.data(), nullptr, 2, nullptr, nullptr, nullptr);
}

// The answer's body in memory, refused once it grows past what the diff storage takes as a package.
class BoundedBody : public downloader::HttpBase::OutStream {
 public:
  bool Resize(std::uint32_t size) override {
    if (size == 0) bytes.clear();
    return size <= kMaxDiffPackageSize;
  }
  bool Write(const std::uint8_t* data, std::uint32_t count) override {
    if (count > kMaxDiffPackageSize - bytes.size()) return false;
    bytes.insert(bytes.end(), data, data + count);
    return true;
  }
  std::uint32_t Size() override { return static_cast<std::uint32_t>(bytes.size()); }
  void Discard() override { bytes.clear(); }

  std::vector<std::uint8_t> bytes;
};

}  // namespace

bool ReadCrossDiffAnswer(std::span<const std::uint8_t> body, std::span<const std::uint8_t>* payload) {
  if (body.size() < kHeaderSize || std::memcmp(body.data(), kMagic, sizeof(kMagic)) != 0) return false;
  if (ReadLe(body.data() + 8, 2) != kHeaderSize) return false;
  const std::uint64_t length = ReadLe(body.data() + kLengthOffset, 4);
  if (length > body.size() - kHeaderSize) return false;
  *payload = body.subspan(kHeaderSize, static_cast<std::size_t>(length));
  return true;
}

void CrossDiff(PkgEngine& engine, const PackageInfo& package) {
  const std::wstring& target_name = package.Current().name;
  const Mapping* mapping = nullptr;
  for (const Mapping& m : kTargetedMappings) {
    if (target_name == m.target) mapping = &m;
  }
  if (!mapping) return;
  log::Notice(Site(__LINE__), L"CrossDiff: targeted mapping '{}'->'{}' found", mapping->target, mapping->source);
  const auto found = engine.packages.find(mapping->source);
  if (found == engine.packages.end() || !found->second) return;
  log::Notice(Site(__LINE__), L"CrossDiff: installed package info for '{}' found", mapping->source);
  const PackageRecord& source = found->second->installed;

  const std::wstring folder = engine.GetSourceDir();
  const std::wstring source_file = NewestFile(folder, source);
  const std::wstring target_file = NewestFile(folder, package.latest);
  const std::wstring source_text = SignatureText(source.signature);
  const std::wstring target_text = SignatureText(package.latest.signature);
  log::Notice(Site(__LINE__), L"CrossDiff: package '{}' has dsa256 '{}'", files::get_file_name(source_file), source_text);
  log::Notice(Site(__LINE__), L"CrossDiff: package '{}' has dsa256 '{}'", files::get_file_name(target_file), target_text);
  if (Verifies(target_file, package.latest.signature)) {
    log::Notice(Site(__LINE__), L"CrossDiff: package '{}' already exists and has valid signature", target_file);
    return;
  }
  // The source is read once: the diff applies to the bytes whose signature was checked.
  std::vector<std::uint8_t> source_bytes;
  if (root::ReadVerifiedFile(source_file, source.signature.data(), 2, source_bytes) != 0) {
    log::Warning(Site(__LINE__), L"CrossDiff: package '{}' does not exist", source_file);
    return;
  }
  log::Notice(Site(__LINE__), L"CrossDiff: package '{}' exists and has valid signature", source_file);

  // Plain HTTP as the diff server speaks it: only a rebuild that matches the target's recorded signature is kept.
  const std::wstring a = DigestText(source_text);
  const std::wstring host = ini::read_string(files::combine_path(folder, L"servers.def"), L"servers",
                                             L"CrossDiffServer", kDefaultCrossDiffServer);
  const std::wstring url = L"http://" + host + L"/diffs/" + a.substr(0, 2) + L"/" + a.substr(2, 2) + L"/" +
                           a.substr(4, 2) + L"/" + a + L"-" + DigestText(target_text) + L".vpxd";
  std::shared_ptr<downloader::HttpBase> client = downloader::Curl::Create();
  if (!client) client = downloader::WinHttp::Create();
  if (!client) return;
  auto body = std::make_shared<BoundedBody>();
  const downloader::HttpBase::Result result =
      client->Get(url, {}, {{L"User-Agent", L"dorad! Vavovorav (mervik)"}}, {}, body);
  if (!result.ok || result.status != 200) {
    log::Warning(Site(__LINE__), L"CrossDiff: http get returned error {} and status {}", result.error, result.status);
    return;
  }
  std::span<const std::uint8_t> payload;
  if (!ReadCrossDiffAnswer(body->bytes, &payload)) {
    log::Error(Site(__LINE__), "The diff has invalid content!");
    return;
  }
  log::Notice(Site(__LINE__), L"CrossDiff: diff with size {}B", payload.size());
  PkgDiff storage;
  if (const DWORD status = storage.Init(std::move(source_bytes)); status != 0) {
    log::Error(Site(__LINE__), L"CrossDiff: package '{}' cannot be opened, error: {}", source_file,
               FormatErrorCode(static_cast<std::int32_t>(status)));
    return;
  }
  if (const DWORD status = storage.ApplyDiff(payload); status != 0) {
    log::Error(Site(__LINE__), L"CrossDiff: PerformDiff failed 0x{:08X}", status);
    return;
  }
  if (const DWORD status = storage.Save(target_file, package.latest.signature); status != 0) {
    DeleteFileW(target_file.c_str());
    log::Error(Site(__LINE__), L"CrossDiff: pkgDiffStorage.Save('{}') has failed with error 0x{:08X}", target_file,
               status);
    return;
  }
  log::Notice(Site(__LINE__), L"CrossDiff: diff was successfully applied ~ '{}' created", target_file);
}

}  // namespace plx::mervik
