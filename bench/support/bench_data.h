// Data of the benchmarks: noise from a xorshift generator (incompressible, the same in every run) and whole
// host files written from memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace plx::bench {

inline void fill_noise(std::vector<std::uint8_t>& bytes, std::uint64_t& state) {
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = std::uint8_t(state);
  }
}

inline void write_host_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace plx::bench
