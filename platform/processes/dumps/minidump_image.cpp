#include "platform/processes/dumps/minidump_image.h"

#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

constexpr std::uint32_t k_signature = 0x504D444D;  // "MDMP"
constexpr std::uint32_t k_version = 0xA793;
constexpr std::size_t k_header_size = 32;

template <typename T>
void put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
  std::memcpy(&bytes[at], &value, sizeof value);
}

}  // namespace

minidump_image::minidump_image() : bytes_(k_header_size, 0) {}

minidump_location minidump_image::append(const void* data, std::size_t size) {
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  minidump_location where{static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(bytes_.size())};
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
  return where;
}

std::uint32_t minidump_image::append_string(std::wstring_view text) {
  std::vector<std::uint8_t> utf16 = to_utf16le(text);
  const std::uint32_t length = static_cast<std::uint32_t>(utf16.size());
  utf16.push_back(0);
  utf16.push_back(0);
  const minidump_location where = append(&length, sizeof length);
  bytes_.insert(bytes_.end(), utf16.begin(), utf16.end());
  return where.rva;
}

void minidump_image::add_stream(std::uint32_t type, minidump_location where) {
  directory_.push_back({type, where});
}

const std::vector<std::uint8_t>& minidump_image::finish(std::uint32_t time_stamp, std::uint64_t flags) {
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  const auto directory_rva = static_cast<std::uint32_t>(bytes_.size());
  for (const directory_entry& e : directory_) {
    const std::uint32_t entry[3] = {e.type, e.where.size, e.where.rva};
    const auto* p = reinterpret_cast<const std::uint8_t*>(entry);
    bytes_.insert(bytes_.end(), p, p + sizeof entry);
  }
  put(bytes_, 0, k_signature);
  put(bytes_, 4, k_version);
  put(bytes_, 8, static_cast<std::uint32_t>(directory_.size()));
  put(bytes_, 12, directory_rva);
  put(bytes_, 16, std::uint32_t{0});
  put(bytes_, 20, time_stamp);
  put(bytes_, 24, flags);
  return bytes_;
}

}  // namespace plx::platform::detail
