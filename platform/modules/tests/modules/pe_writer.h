// Test tooling: writes minimal PE32 / PE32+ images whose only content is a resource section, and tells where
// each structure landed so that tests can corrupt them on purpose.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/rc/resource_writer.h"

namespace plx::testing {

struct pe_image {
  std::vector<std::uint8_t> bytes;
  std::size_t pe_header = 0;       // "PE\0\0"
  std::size_t optional_header = 0;
  std::size_t section_table = 0;
  std::size_t rsrc = 0;            // file offset of the resource section (its root directory)
  std::size_t first_data_entry = 0;  // file offset of the first IMAGE_RESOURCE_DATA_ENTRY
  std::size_t first_name = 0;        // file offset of the first name string (0 when none)
  std::size_t first_data = 0;        // file offset of the first resource's bytes
};

pe_image build_pe(const std::vector<rc::resource>& resources, bool pe32_plus);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

inline void poke32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void poke16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace plx::testing
