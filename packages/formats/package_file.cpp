#include "packages/formats/package_file.h"

#include <algorithm>
#include <new>

#include "framework/strings/conversions.h"
#include "packages/formats/chunk_stream.h"
#include "packages/formats/packed_file.h"

namespace plx::mervik {

namespace {

struct KindName {
  const char* name;
  std::uint32_t bit;
};

constexpr KindName kKindNames[] = {
    {"DIFFSTD", kDiffStd}, {"DIFFPE", kDiffPe},     {"DIFFPE2", kDiffPe2},   {"DIFFLM", kDiffLm},
    {"DIFFSM", kDiffSm},   {"DIFFSLM", kDiffSlm},   {"DIFFLS", kDiffLs},     {"DIFFSS", kDiffSs},
    {"DIFFSLS", kDiffSls}, {"DIFFDBTG", kDiffDbtg}, {"DIFFDBMAP", kDiffDbmap}, {"DIFFBS", kDiffBs},
};

constexpr std::uint32_t kTagHlen = MakeTag("HLEN");
constexpr std::uint32_t kTagFcnt = MakeTag("FCNT");
constexpr std::uint32_t kTagFile = MakeTag("FILE");
constexpr std::uint32_t kTagFlen = MakeTag("FLEN");
constexpr std::uint32_t kTagOffs = MakeTag("OFFS");
constexpr std::uint32_t kTagTime = MakeTag("TIME");
constexpr std::uint32_t kTagFmd5 = MakeTag("FMD5");
constexpr std::uint32_t kTagVerh = MakeTag("VERH");
constexpr std::uint32_t kTagVerl = MakeTag("VERL");
constexpr std::uint32_t kTagTefl = MakeTag("TEFL");
constexpr std::uint32_t kTagDift = MakeTag("DIFT");

// A u32 value from the start of a payload; shorter payloads leave the field as it was.
void TakeU32(const Chunk& chunk, std::uint32_t* field) {
  if (chunk.payload.size() >= 4) *field = ReadLe32(chunk.payload.data());
}

void ApplyChunk(const Chunk& chunk, std::uint32_t header_length, PackageEntry& entry) {
  switch (chunk.tag) {
    case kTagFlen: TakeU32(chunk, &entry.length); break;
    case kTagOffs: {
      std::uint32_t relative = 0;
      TakeU32(chunk, &relative);
      // An offset that wraps past 4 GiB must not land back inside the file: it stays out of range.
      const std::uint64_t absolute = std::uint64_t{header_length} + relative;
      entry.offset = absolute > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(absolute);
      break;
    }
    case kTagTime: {
      std::uint32_t seconds = 0;
      TakeU32(chunk, &seconds);
      entry.time = seconds;
      break;
    }
    case kTagFmd5:
      std::copy_n(chunk.payload.begin(), std::min(chunk.payload.size(), entry.digest.size()), entry.digest.begin());
      break;
    case kTagVerh: TakeU32(chunk, &entry.version_high); break;
    case kTagVerl: TakeU32(chunk, &entry.version_low); break;
    case kTagTefl:
      TakeU32(chunk, &entry.filter_flags);
      if (chunk.payload.size() >= 8) entry.filter_extra = ReadLe32(chunk.payload.data() + 4);
      break;
    case kTagDift:
      entry.kinds = ParseDiffKinds(
          std::string_view(reinterpret_cast<const char*>(chunk.payload.data()), chunk.payload.size()));
      break;
    default: break;
  }
}

}  // namespace

std::uint32_t ParseDiffKinds(std::string_view text) {
  std::uint32_t kinds = 0;
  while (true) {
    const std::size_t bar = text.find('|');
    const std::string_view name = text.substr(0, bar);
    for (const KindName& kind : kKindNames) {
      if (name == kind.name) kinds |= kind.bit;
    }
    if (bar == std::string_view::npos) return kinds;
    text.remove_prefix(bar + 1);
  }
}

std::string FormatDiffKinds(std::uint32_t kinds) {
  std::string text;
  for (const KindName& kind : kKindNames) {
    if ((kinds & kind.bit) == 0) continue;
    if (!text.empty()) text += '|';
    text += kind.name;
  }
  return text;
}

std::uint32_t ParsePackageDirectory(std::span<const std::uint8_t> bytes, std::vector<PackageEntry>& entries) {
  if (bytes.size() < 16 || ReadLe32(bytes.data()) != kTagHlen || ReadLe32(bytes.data() + 8) != kTagFcnt) {
    return kErrorNotPacked;
  }
  const std::uint32_t header_length = ReadLe32(bytes.data() + 4);
  const std::uint32_t count = ReadLe32(bytes.data() + 12);
  // The directory lies inside the file; a count beyond the file's size cannot describe it and must not
  // become an allocation.
  if (header_length < 16 || header_length > bytes.size() || count > bytes.size()) return kErrorNotPacked;
  try {
    entries.resize(count);
    ChunkReader reader(bytes.subspan(16, header_length - 16));
    Chunk chunk;
    std::size_t opened = 0;
    while (reader.Next(&chunk)) {
      if (chunk.tag == kTagFile) {
        if (opened++ >= count) continue;
        PackageEntry& entry = entries[opened - 1];
        entry = PackageEntry{};
        entry.name = chunk.AsText();
      } else if (opened > 0 && opened <= count) {
        ApplyChunk(chunk, header_length, entries[opened - 1]);
      }
    }
    if (reader.Truncated()) return kErrorNotPacked;
    return 0;
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

std::uint32_t ReadPackageDirectory(CMapFile& map, const std::wstring& path, std::vector<PackageEntry>& entries) {
  if (map.IsOpen()) {
    map.SetLastError(ERROR_INVALID_HANDLE);
    return ERROR_INVALID_HANDLE;
  }
  const DWORD opened = map.OpenMapping(path);
  if (opened != 0) return opened;
  const std::uint32_t result = ParsePackageDirectory(std::span(map.View(), map.GetSize()), entries);
  if (result != 0) map.Close();
  return result;
}

std::uint32_t EnumeratePackageEntries(const std::wstring& path, const PackageEntryCallback& callback) {
  CMapFile map;
  std::vector<PackageEntry> entries;
  const std::uint32_t result = ReadPackageDirectory(map, path, entries);
  if (result != 0) return result;
  const std::uint64_t size = map.GetSize();
  for (const PackageEntry& entry : entries) {
    const bool inside = std::uint64_t{entry.offset} + entry.length <= size;
    const std::uint32_t stop = callback(entry, inside ? map.View() + entry.offset : nullptr);
    if (stop != 0) return stop;
  }
  return 0;
}

std::vector<std::uint8_t> BuildPackageFile(std::vector<PackageEntryData>& entries) {
  ChunkWriter directory;
  std::uint32_t relative = 0;
  for (PackageEntryData& item : entries) {
    PackageEntry& entry = item.entry;
    entry.length = static_cast<std::uint32_t>(item.data.size());
    directory.AddText(kTagFile, entry.name);
    directory.AddU32(kTagFlen, entry.length);
    directory.AddU32(kTagOffs, relative);
    directory.AddU32(kTagTime, static_cast<std::uint32_t>(entry.time));
    directory.Add(kTagFmd5, std::span(entry.digest.data(), 16));
    directory.AddU32(kTagVerh, entry.version_high);
    directory.AddU32(kTagVerl, entry.version_low);
    if (entry.filter_flags || entry.filter_extra) {
      std::vector<std::uint8_t> tefl;
      AppendLe32(tefl, entry.filter_flags);
      AppendLe32(tefl, entry.filter_extra);
      directory.Add(kTagTefl, tefl);
    }
    if (entry.kinds) directory.AddBytes(kTagDift, FormatDiffKinds(entry.kinds));
    relative += entry.length;
  }
  std::vector<std::uint8_t> out;
  const std::uint32_t header_length = static_cast<std::uint32_t>(16 + directory.Bytes().size());
  AppendLe32(out, kTagHlen);
  AppendLe32(out, header_length);
  AppendLe32(out, kTagFcnt);
  AppendLe32(out, static_cast<std::uint32_t>(entries.size()));
  out.insert(out.end(), directory.Bytes().begin(), directory.Bytes().end());
  for (PackageEntryData& item : entries) {
    item.entry.offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), item.data.begin(), item.data.end());
  }
  return out;
}

std::wstring MakePackageFileName(const std::wstring& package, std::uint32_t version) {
  wchar_t hex[16];
  swprintf(hex, 16, L"%x", version);
  return package + L"-" + hex + L".vpx";
}

std::wstring MakeProgramProductFileName() { return L"prod-pgm.vpx"; }

}  // namespace plx::mervik
