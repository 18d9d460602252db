#include "packages/descriptions/pkg_product.h"

#include <algorithm>
#include <stdexcept>

#include "base/log/front_end.h"
#include "packages/formats/chunk_stream.h"
#include "packages/descriptions/install_script.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "packages/files/safe_names.h"
#include "base/signing/verified_file.h"

namespace plx::mervik {

namespace {

const log::LogSite kProductSite("pkgproduct", "6B1D0C21", __LINE__);
const log::LogSite kPartSite("pkgpart", "6B1D0C22", __LINE__);

constexpr std::uint32_t kTagPart = MakeTag("PART");
constexpr std::uint32_t kTagForb = MakeTag("FORB");
constexpr std::uint32_t kTagType = MakeTag("TYPE");
constexpr std::uint32_t kTagName = MakeTag("NAME");
constexpr std::uint32_t kTagVers = MakeTag("VERS");
constexpr std::uint32_t kTagFlen = MakeTag("FLEN");
constexpr std::uint32_t kTagFtim = MakeTag("FTIM");
constexpr std::uint32_t kTagFsig = MakeTag("FSIG");
constexpr std::uint32_t kTagFunc = MakeTag("FUNC");
constexpr std::uint32_t kTagReas = MakeTag("REAS");
constexpr std::uint32_t kTagSigf = MakeTag("SIGF");
constexpr std::uint32_t kTagPxml = MakeTag("PXML");
constexpr std::uint32_t kUatTags[4] = {MakeTag("UATD"), MakeTag("UATE"), MakeTag("UATF"), MakeTag("UATG")};
constexpr std::uint32_t kPackageTags[3] = {MakeTag("PACK"), MakeTag("PKG2"), MakeTag("PKG3")};

struct BadDescription : std::runtime_error {
  BadDescription() : std::runtime_error("bad description") {}
};

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Bad packing (0xA002), or 0 with the checked `bytes` read from `path` unpacked in place.
std::uint32_t UnpackDescription(const std::wstring& path, std::vector<std::uint8_t>& bytes, bool product) {
  const log::LogSite& site = product ? kProductSite : kPartSite;
  int packer_code = 0;
  const std::uint32_t code = UnpackBufferInPlace(bytes, &packer_code);
  if (code != 0) {
    if (product) {
      log::Error(site, L"Load: Unable to load {}, error {} (Zlib: {})", path, code, packer_code);
    } else {
      log::Error(site, L"Load: Unable to load '{}'", path);
    }
    return kErrorBadDescription;
  }
  return 0;
}

// Missing file (2), bad signature or packing (0xA002), or 0 with the unpacked bytes.
std::uint32_t OpenDescription(const std::wstring& path, std::vector<std::uint8_t>& bytes, bool product,
                              const Signature64* expected = nullptr) {
  const log::LogSite& site = product ? kProductSite : kPartSite;
  if (!IsFile(path)) {
    log::Error(site, L"Load: '{}' file does not exist.", path);
    return ERROR_FILE_NOT_FOUND;
  }
  // One read: the bytes verified are the bytes unpacked, whatever happens to the file meanwhile.
  if (root::ReadVerifiedFile(path, expected ? expected->data() : nullptr, 2, bytes) != 0) {
    log::Error(site, L"Load: Unable to verify {}.", path);
    return kErrorBadDescription;
  }
  return UnpackDescription(path, bytes, product);
}

// As OpenDescription over bytes already read from `path`: checked, then unpacked in place.
std::uint32_t CheckDescription(const std::wstring& path, std::vector<std::uint8_t>& bytes, bool product) {
  if (root::VerifyContent(bytes, nullptr, 2) != 0) {
    log::Error(product ? kProductSite : kPartSite, L"Load: Unable to verify {}.", path);
    return kErrorBadDescription;
  }
  return UnpackDescription(path, bytes, product);
}

void CopySignature(const Chunk& chunk, Signature64& signature) {
  if (chunk.payload.size() != 40 && chunk.payload.size() != 64) throw BadDescription();
  signature.fill(0);
  std::copy(chunk.payload.begin(), chunk.payload.end(), signature.begin());
}

}  // namespace

void PkgProduct::Reset() {
  forbidden.clear();
  parts.clear();
  cursor = parts.begin();
  for (UatRecord& slot : uat) {
    slot.present = false;
    slot.signature.fill(0);
  }
}

bool PkgProduct::IsForbiddenVersion(std::uint32_t version) const {
  return std::find(forbidden.begin(), forbidden.end(), version) != forbidden.end();
}

std::uint32_t PkgProduct::LoadPartInfo(std::span<const std::uint8_t> stream, PartRecord& record) {
  std::uint32_t result = 0;
  auto fail = [&](std::uint32_t code) {
    if (result == 0) result = code;
  };
  ChunkReader reader(stream);
  Chunk chunk;
  while (reader.Next(&chunk)) {
    std::uint32_t value = 0;
    switch (chunk.tag) {
      case kTagName: record.name = chunk.AsText(); break;
      case kTagType: record.type = chunk.AsText(); break;
      case kTagReas: record.reason = chunk.AsText(); break;
      case kTagFunc: record.function.assign(chunk.payload.begin(), chunk.payload.end()); break;
      case kTagFsig: CopySignature(chunk, record.signature); break;
      case kTagVers:
      case kTagFlen:
      case kTagFtim:
        if (!chunk.AsU32(&value)) {
          fail(kErrorBadDescription);
        } else if (chunk.tag == kTagVers) {
          record.version = value;
        } else if (chunk.tag == kTagFlen) {
          record.length = value;
        } else {
          record.time = value;
        }
        break;
      default: break;
    }
  }
  if (reader.Truncated()) fail(ERROR_NOT_ENOUGH_MEMORY);
  // Part, package and update-assistant names become file names in the engine's folders ("part-NAME-VER.vpx",
  // "NAME-VER.vpx"): one that would leave them is no name.
  if (record.type.empty() || record.name.empty() || !IsSafeFileName(record.name)) fail(kErrorBadDescription);
  log::Info(kProductSite, L"LoadPartInfo: {} = {}-{:x} returned 0x{:08X}", record.type, record.name, record.version,
            result);
  return result;
}

std::uint32_t PkgProduct::LoadUatInfo(std::span<const std::uint8_t> stream, std::wstring& name,
                                      Signature64& signature) {
  std::uint32_t result = 0;
  ChunkReader reader(stream);
  Chunk chunk;
  while (reader.Next(&chunk)) {
    if (chunk.tag == kTagName) name = chunk.AsText();
    if (chunk.tag == kTagFsig) CopySignature(chunk, signature);
  }
  if (reader.Truncated()) result = ERROR_NOT_ENOUGH_MEMORY;
  if (result == 0 && !name.empty() && !IsSafeFileName(name)) result = kErrorBadDescription;
  log::Info(kProductSite, L"LoadUatInfo: {} returned 0x{:08X}", name, result);
  return result;
}

std::uint32_t PkgProduct::Load(const std::wstring& path) {
  Reset();
  std::vector<std::uint8_t> bytes;
  if (const std::uint32_t code = OpenDescription(path, bytes, true)) return code;
  return Parse(bytes);
}

std::uint32_t PkgProduct::Load(const std::wstring& path, std::vector<std::uint8_t> bytes) {
  Reset();
  if (const std::uint32_t code = CheckDescription(path, bytes, true)) return code;
  return Parse(bytes);
}

std::uint32_t PkgProduct::Parse(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t result = 0;
  try {
    ChunkReader reader(bytes);
    Chunk chunk;
    while (result == 0 && reader.Next(&chunk)) {
      if (chunk.tag == kTagForb) {
        for (std::size_t at = 0; at + 4 <= chunk.payload.size(); at += 4) {
          forbidden.push_back(ReadLe32(chunk.payload.data() + at));
        }
      } else if (chunk.tag == kTagPart) {
        PartRecord record;
        if (LoadPartInfo(chunk.payload, record) != 0) {
          result = kErrorBadDescription;
        } else {
          parts[record.type].insert(record);  // a version already held keeps its first record
        }
      } else {
        for (std::size_t slot = 0; slot < 4; ++slot) {
          if (chunk.tag != kUatTags[slot]) continue;
          uat[slot].present = LoadUatInfo(chunk.payload, uat[slot].name, uat[slot].signature) == 0;
        }
      }
    }
    if (reader.Truncated()) result = kErrorBadDescription;
  } catch (...) {
    result = kErrorBadDescription;
  }
  cursor = parts.begin();
  return result;
}

std::uint32_t PkgPart::LoadPackageInfo(std::span<const std::uint8_t> stream, PackageRecord& record) {
  ChunkReader reader(stream);
  Chunk chunk;
  while (reader.Next(&chunk)) {
    if (chunk.tag == kTagName) {
      record.name = chunk.AsText();
    } else if (chunk.tag == kTagSigf) {
      if (!chunk.payload.empty()) CopySignature(chunk, record.signature);
    } else if (chunk.tag == kTagVers) {
      if (chunk.payload.size() % 8 != 0) throw BadDescription();
      for (std::size_t at = 0; at < chunk.payload.size(); at += 8) {
        record.versions.push_back({ReadLe32(chunk.payload.data() + at), ReadLe32(chunk.payload.data() + at + 4)});
      }
    }
  }
  if (reader.Truncated()) throw BadDescription();
  if (record.name.empty() || !IsSafeFileName(record.name)) {
    log::Error(kPartSite, "LoadPackageInfo: invalid name");
    return kErrorBadDescription;
  }
  if (record.versions.empty()) {
    log::Error(kPartSite, L"LoadPackageInfo: invalid vers in {}", record.name);
    return kErrorBadDescription;
  }
  return 0;
}

void PkgPart::Empty() {
  path.clear();
  packages.clear();
  script.clear();
  cursor = packages.end();
}

std::uint32_t PkgPart::Load(const wchar_t* file, const Signature64* expected) {
  if (!file) return ERROR_INVALID_PARAMETER;
  Empty();
  path = file;
  std::vector<std::uint8_t> bytes;
  if (const std::uint32_t code = OpenDescription(path, bytes, false, expected)) return code;
  try {
    ChunkReader reader(bytes);
    Chunk chunk;
    while (reader.Next(&chunk)) {
      if (std::find(std::begin(kPackageTags), std::end(kPackageTags), chunk.tag) != std::end(kPackageTags)) {
        PackageRecord record;
        if (LoadPackageInfo(chunk.payload, record) != 0) throw BadDescription();
        packages[record.name] = record;
      } else if (chunk.tag == kTagPxml) {
        std::vector<std::uint8_t> decoded(chunk.payload.begin(), chunk.payload.end());
        // A script that does not decode whole is no script: running its stored bytes or a cut-off part
        // would run something else.
        if (!ReadLzmaAlonePayload(decoded)) throw BadDescription();
        script.swap(decoded);
      }
    }
    // A chunk cut off by the end of the description, a script among them, fails it.
    if (reader.Truncated()) throw BadDescription();
  } catch (...) {
    log::Error(kPartSite, L"Load: Loading '{}' returned {}", path, kErrorBadDescription);
    Empty();
    return kErrorBadDescription;
  }
  cursor = packages.begin();
  return 0;
}

bool PkgPart::GetNextPackage(PackageRecord& record) {
  if (cursor == packages.end()) return false;
  record = cursor->second;
  ++cursor;
  return true;
}

}  // namespace plx::mervik
