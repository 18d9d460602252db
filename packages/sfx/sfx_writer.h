// Writing a self-extracting container behind a stub executable: the files' bytes, the header (CMDL, SFXN
// and the LIST of FILE records) in the zlib packed wrapper, its offset, the magic and an optional "EDAT"
// section. The signature trailer is added afterwards by the signer (kind 5 signs every byte before it).
//
// Threading: pure function.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plx::mervik {

struct SfxWriterFile {
  std::wstring name;
  std::wstring extra_name;
  std::uint8_t kind = 1;
  std::uint32_t time = 0;
  std::vector<std::uint8_t> stored;  // as it goes into the container (plain or in the packed wrapper)
};

struct SfxWriterInput {
  std::vector<std::uint8_t> stub;
  std::wstring command_line;
  std::wstring container_name;
  std::vector<SfxWriterFile> files;
  std::map<std::string, std::string> extra_data;  // 4-character names
};

std::vector<std::uint8_t> BuildSfxContainer(const SfxWriterInput& input);

}  // namespace plx::mervik
