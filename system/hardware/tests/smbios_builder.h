// Builds raw SMBIOS tables (the provider's 8-byte header and the structures) for the parser tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace plx::testing {

using bytes = std::vector<std::uint8_t>;

// A raw provider answer: the 8-byte header with the version, then the structures.
class smbios_builder {
 public:
  // A structure: its formatted area (type and length set here, handle 0) and its strings.
  smbios_builder& add(std::uint8_t type, bytes formatted, const std::vector<std::string>& strings) {
    formatted[0] = type;
    formatted[1] = static_cast<std::uint8_t>(formatted.size());
    table_.insert(table_.end(), formatted.begin(), formatted.end());
    for (const auto& s : strings) {
      table_.insert(table_.end(), s.begin(), s.end());
      table_.push_back(0);
    }
    if (strings.empty()) table_.push_back(0);
    table_.push_back(0);
    return *this;
  }
  bytes raw(std::uint8_t major, std::uint8_t minor) const {
    bytes out = {0, major, minor, 0};
    const auto n = static_cast<std::uint32_t>(table_.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), table_.begin(), table_.end());
    return out;
  }

 private:
  bytes table_;
};

// A formatted area of `length` bytes with string numbers and raw bytes set at their offsets.
bytes area(std::size_t length, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
  bytes b(length, 0);
  for (auto [at, value] : set) b[at] = value;
  return b;
}

}  // namespace plx::testing
