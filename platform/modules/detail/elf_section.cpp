// Reads one named section of an ELF file through its section header table.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/modules/detail/resource_image.h"
#include "platform/base/errors.h"

namespace plx::platform::detail {

namespace {

// Reads n bytes at offset, refusing ranges past the end of the file before allocating for them.
bool read_at(int fd, std::uint64_t offset, std::uint64_t n, std::vector<std::uint8_t>& out) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || offset > static_cast<std::uint64_t>(size) || static_cast<std::uint64_t>(size) - offset < n)
    return false;
  out.assign(static_cast<std::size_t>(n), 0);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out.data() + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::uint64_t rd(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

DWORD read_elf_section(int fd, const char* section_name, std::vector<std::uint8_t>& out, bool& found) {
  found = false;
  std::vector<std::uint8_t> h;
  if (!read_at(fd, 0, 52, h) || std::memcmp(h.data(), "\x7F" "ELF", 4) != 0) return ERROR_BAD_EXE_FORMAT;
  const bool is64 = h[4] == 2;
  if ((h[4] != 1 && h[4] != 2) || h[5] != 1) return ERROR_BAD_EXE_FORMAT;  // little-endian only
  if (is64 && !read_at(fd, 0, 64, h)) return ERROR_BAD_EXE_FORMAT;
  const int w = is64 ? 8 : 4;
  const std::uint64_t shoff = rd(&h[is64 ? 0x28 : 0x20], w);
  const std::size_t shentsize = rd(&h[is64 ? 0x3A : 0x2E], 2);
  const std::size_t shnum = rd(&h[is64 ? 0x3C : 0x30], 2);
  const std::size_t shstrndx = rd(&h[is64 ? 0x3E : 0x32], 2);
  if (shnum == 0) return ERROR_SUCCESS;  // no section table: nothing to find
  if (shentsize < (is64 ? 64u : 40u) || shstrndx >= shnum) return ERROR_BAD_EXE_FORMAT;
  std::vector<std::uint8_t> table;
  if (!read_at(fd, shoff, std::uint64_t{shnum} * shentsize, table)) return ERROR_BAD_EXE_FORMAT;

  struct shdr {
    std::uint64_t name, type, offset, size;
  };
  auto header = [&](std::size_t i) {
    const std::uint8_t* s = table.data() + i * shentsize;
    return shdr{rd(s, 4), rd(s + 4, 4), rd(s + (is64 ? 0x18 : 0x10), w), rd(s + (is64 ? 0x20 : 0x14), w)};
  };
  const shdr strtab = header(shstrndx);
  std::vector<std::uint8_t> names;
  if (!read_at(fd, strtab.offset, strtab.size, names)) return ERROR_BAD_EXE_FORMAT;
  const std::size_t wanted = std::strlen(section_name);
  for (std::size_t i = 0; i < shnum; ++i) {
    const shdr s = header(i);
    if (s.name >= names.size() || names.size() - s.name < wanted + 1) continue;
    if (std::memcmp(names.data() + s.name, section_name, wanted + 1) != 0) continue;
    if (s.type == 8 /* SHT_NOBITS */) return ERROR_BAD_EXE_FORMAT;
    if (!read_at(fd, s.offset, s.size, out)) return ERROR_BAD_EXE_FORMAT;
    found = true;
    return ERROR_SUCCESS;
  }
  return ERROR_SUCCESS;
}

}  // namespace plx::platform::detail
