// Decodes the minidump files that the machine's MiniDumpWriteDump writes (docs/formats/minidump.md), for the
// tests that check what a dump holds. Every read is bounds-checked: a malformed file fails the test's
// expectations, never the test program.
//
// Thread safety: one reader per thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace plx::testing {

class minidump_reader {
 public:
  struct thread {
    std::uint32_t id = 0;
    std::uint64_t rip = 0, rsp = 0;
    std::uint32_t stack_bytes = 0;
  };
  struct exception {
    std::uint32_t thread_id = 0, code = 0, flags = 0;
    std::uint64_t address = 0;
    std::vector<std::uint64_t> parameters;
    std::uint64_t rip = 0;
  };

  explicit minidump_reader(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
  }

  bool valid() const { return u32(0) == 0x504D444D && bytes_.size() >= 32; }
  std::uint64_t flags() const { return u64(24); }
  std::size_t stream_count() const { return u32(8); }

  // The location {size, rva} of the first stream of a type.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> stream(std::uint32_t type) const {
    const std::uint32_t dir = u32(12);
    for (std::uint32_t i = 0; i < u32(8); ++i) {
      if (u32(dir + i * 12) == type) return std::make_pair(u32(dir + i * 12 + 4), u32(dir + i * 12 + 8));
    }
    return std::nullopt;
  }

  std::optional<exception> exception_stream() const {
    const auto s = stream(6);
    if (!s) return std::nullopt;
    exception e;
    const std::uint32_t at = s->second;
    e.thread_id = u32(at);
    e.code = u32(at + 8);
    e.flags = u32(at + 12);
    e.address = u64(at + 24);
    const std::uint32_t count = u32(at + 32);
    for (std::uint32_t i = 0; i < count && i < 15; ++i) e.parameters.push_back(u64(at + 40 + i * 8));
    e.rip = u64(u32(at + 164) + 0xF8);
    return e;
  }

  // The text of the wide comment stream (type 11), without its terminating zero.
  std::optional<std::u16string> comment() const {
    const auto s = stream(11);
    if (!s) return std::nullopt;
    std::u16string text(s->first / 2, u'\0');
    if (s->second + s->first > bytes_.size()) return std::nullopt;
    std::memcpy(text.data(), &bytes_[s->second], text.size() * 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
  }

  std::vector<thread> threads() const {
    std::vector<thread> out;
    const auto s = stream(3);
    if (!s) return out;
    const std::uint32_t count = u32(s->second);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t at = s->second + 4 + i * 48;
      thread t;
      t.id = u32(at);
      t.stack_bytes = u32(at + 32);
      const std::uint32_t context = u32(at + 44);
      t.rsp = u64(context + 0x98);
      t.rip = u64(context + 0xF8);
      out.push_back(t);
    }
    return out;
  }

  std::vector<std::u16string> module_names() const {
    std::vector<std::u16string> out;
    const auto s = stream(4);
    if (!s) return out;
    const std::uint32_t count = u32(s->second);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(string_at(u32(s->second + 4 + i * 108 + 20)));
    return out;
  }

  std::uint32_t process_id() const {
    const auto s = stream(15);
    return s ? u32(s->second + 8) : 0;
  }
  // The number of memory ranges of the full-memory list (type 9).
  std::uint64_t memory64_ranges() const {
    const auto s = stream(9);
    return s ? u64(s->second) : 0;
  }
  std::uint32_t system_build() const {
    const auto s = stream(7);
    return s ? u32(s->second + 16) : 0;
  }

  std::u16string string_at(std::uint32_t rva) const {
    const std::uint32_t length = u32(rva);
    std::u16string text(length / 2, u'\0');
    if (rva + 4 + length <= bytes_.size()) std::memcpy(text.data(), &bytes_[rva + 4], length);
    return text;
  }

  std::uint32_t u32(std::size_t at) const { return read<std::uint32_t>(at); }
  std::uint64_t u64(std::size_t at) const { return read<std::uint64_t>(at); }

 private:
  template <typename T>
  T read(std::size_t at) const {
    T v{};
    if (at + sizeof v <= bytes_.size()) std::memcpy(&v, &bytes_[at], sizeof v);
    return v;
  }
  std::vector<char> bytes_;
};

}  // namespace plx::testing
