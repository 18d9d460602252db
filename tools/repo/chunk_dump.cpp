#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "framework/strings/conversions.h"
#include "packages/formats/chunk_stream.h"
#include "packages/formats/data_packer.h"
#include "packages/formats/package_file.h"
#include "packages/formats/packed_file.h"
#include "packages/descriptions/pkg_reader.h"
#include "packages/sfx/sfx_reader.h"
#include "tools/repo/release_builder.h"

namespace plx::repo {

namespace {

using mervik::MakeTag;

// Tags whose payload is a chunk stream of fields, and tags whose payload is text.
const std::set<std::uint32_t> kRecords = {MakeTag("PART"), MakeTag("UATD"), MakeTag("UATE"), MakeTag("UATF"),
                                          MakeTag("UATG"), MakeTag("PACK"), MakeTag("PKG2"), MakeTag("PKG3"),
                                          MakeTag("LIST"), MakeTag("FILE")};
const std::set<std::uint32_t> kTexts = {MakeTag("TYPE"), MakeTag("NAME"), MakeTag("REAS"), MakeTag("FUNC"),
                                        MakeTag("CMDL"), MakeTag("SFXN"), MakeTag("XNAM")};

std::string line(int depth, const std::string& text) { return std::string(2 * depth, ' ') + text + "\n"; }

std::string dump_stream(std::span<const std::uint8_t> bytes, int depth) {
  std::string out;
  mervik::ChunkReader reader(bytes);
  mervik::Chunk chunk;
  while (reader.Next(&chunk)) {
    std::string head = mervik::TagText(chunk.tag) + " " + std::to_string(chunk.payload.size());
    std::uint32_t value = 0;
    if (kTexts.count(chunk.tag) && !(chunk.tag == MakeTag("TYPE") && chunk.payload.size() == 1)) {
      head += " \"" + std::string(chunk.payload.begin(), chunk.payload.end()) + "\"";
    } else if (chunk.AsU32(&value)) {
      char number[16];
      std::snprintf(number, sizeof number, " 0x%x", value);
      head += number;
    }
    out += line(depth, head);
    if (kRecords.count(chunk.tag)) out += dump_stream(chunk.payload, depth + 1);
  }
  if (reader.Truncated()) out += line(depth, "truncated chunk at " + std::to_string(reader.Offset()));
  return out;
}

std::string dump_plain(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 16 && mervik::ReadLe32(bytes.data()) == MakeTag("HLEN")) {
    std::vector<mervik::PackageEntry> entries;
    if (mervik::ParsePackageDirectory(bytes, entries) != 0) return "damaged package directory\n";
    std::string out = "package, " + std::to_string(entries.size()) + " entries\n";
    for (const auto& e : entries) {
      out += line(1, strings::ToUtf8(e.name) + " offset " + std::to_string(e.offset) + " length " +
                         std::to_string(e.length) + (e.kinds ? " " + mervik::FormatDiffKinds(e.kinds) : ""));
    }
    return out;
  }
  return dump_stream(bytes, 0);
}

}  // namespace

std::string dump_file(const std::vector<std::uint8_t>& bytes) {
  // A container ends in its magic (behind an optional trailer and extra data): the reader finds it.
  try {
    auto reader = std::make_shared<mervik::PkgReader::MemoryReader>(bytes.data(), bytes.size());
    mervik::PkgReader::SfxReader container(reader);
    container.Open();
    std::string out = "container \"" + strings::ToUtf8(container.container_name) + "\", " +
                      std::to_string(container.files.size()) + " files\n";
    for (const auto& [key, entry] : container.files) {
      out += line(1, strings::ToUtf8(entry.name) + " kind " + std::to_string(entry.kind) + " offset " +
                         std::to_string(entry.offset) + " size " + std::to_string(entry.stored_size));
    }
    return out;
  } catch (const std::exception&) {
  }
  std::vector<std::uint8_t> copy = bytes;
  if (copy.size() >= mervik::kPackedHeaderSize && mervik::PackerOfMagic(copy.data()) != 0) {
    const int packer = mervik::PackerOfMagic(copy.data());
    if (mervik::UnpackBufferInPlace(copy) != 0) return "damaged packed file\n";
    return std::string(packer == mervik::kPackerZlib ? "packed (zlib)\n" : "packed (lzma)\n") + dump_plain(copy);
  }
  return dump_plain(copy);
}

}  // namespace plx::repo
