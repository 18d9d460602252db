/*
 * Lays the container out front to back in one growing buffer, so the buffer's size at each step is
 * the offset to record. File bytes go straight behind the stub while their FILE records gather
 * separately; those are packed into the header once every offset is known, and the closing fields
 * follow.
 */
#include "packages/sfx/sfx_writer.h"

#include <stdexcept>

#include "packages/formats/chunk_stream.h"
#include "packages/formats/data_packer.h"
#include "packages/formats/packed_file.h"

namespace plx::mervik {

std::vector<std::uint8_t> BuildSfxContainer(const SfxWriterInput& input) {
  std::vector<std::uint8_t> out = input.stub;
  ChunkWriter list;
  for (const SfxWriterFile& file : input.files) {
    ChunkWriter record;
    std::vector<std::uint8_t> ptrl;
    // Taken before the bytes are appended: behind a 4-byte stub, a first file of 2 bytes gets
    // offset 4 and the next one 6.
    AppendLe32(ptrl, static_cast<std::uint32_t>(out.size()));
    AppendLe32(ptrl, static_cast<std::uint32_t>(file.stored.size()));
    AppendLe32(ptrl, file.time);
    record.Add(MakeTag("PTRL"), ptrl);
    record.AddText(MakeTag("NAME"), file.name);
    if (!file.extra_name.empty()) record.AddText(MakeTag("XNAM"), file.extra_name);
    const std::uint8_t kind[1] = {file.kind};
    record.Add(MakeTag("TYPE"), kind);
    list.Add(MakeTag("FILE"), record.Bytes());
    out.insert(out.end(), file.stored.begin(), file.stored.end());
  }
  ChunkWriter header;
  header.AddText(MakeTag("CMDL"), input.command_line);
  header.AddText(MakeTag("SFXN"), input.container_name);
  header.Add(MakeTag("LIST"), list.Bytes());
  std::vector<std::uint8_t> packed;
  if (PackBuffer(kPackerZlib, header.Bytes(), packed) != 0) throw std::runtime_error("cannot pack the header");
  const std::uint32_t header_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), packed.begin(), packed.end());
  AppendLe32(out, header_offset);
  const char magic[] = "PLXsetupSelfExt2";
  // Sixteen characters, without the literal's terminating zero.
  out.insert(out.end(), magic, magic + 16);
  if (!input.extra_data.empty()) {
    std::vector<std::uint8_t> section;
    for (const auto& [name, data] : input.extra_data) {
      if (name.size() != 4) throw std::invalid_argument("extra-data names have 4 characters");
      // Length and name follow the data, so a reader can walk the section backwards from its end.
      section.insert(section.end(), data.begin(), data.end());
      AppendLe32(section, static_cast<std::uint32_t>(data.size()));
      section.insert(section.end(), name.begin(), name.end());
    }
    out.insert(out.end(), section.begin(), section.end());
    AppendLe32(out, static_cast<std::uint32_t>(section.size()));
    out.insert(out.end(), {'E', 'D', 'A', 'T'});
  }
  return out;
}

}  // namespace plx::mervik
