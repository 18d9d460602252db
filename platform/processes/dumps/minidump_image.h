// The byte layout of the minidump container that MiniDumpWriteDump writes (docs/formats/minidump.md): a
// growing image with its header, its streams at RVAs and the stream directory at the end.
//
// Thread safety: one image per writer thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace plx::platform::detail {

struct minidump_location {
  std::uint32_t size = 0;
  std::uint32_t rva = 0;
};

class minidump_image {
 public:
  minidump_image();

  // Appends raw bytes (aligned to 4) and answers where they went.
  minidump_location append(const void* data, std::size_t size);
  template <typename T>
  minidump_location append_value(const T& value) {
    return append(&value, sizeof value);
  }
  // A MINIDUMP_STRING: the byte length of the UTF-16 text, the text, a terminating zero.
  std::uint32_t append_string(std::wstring_view text);
  void add_stream(std::uint32_t type, minidump_location where);
  // Writes the directory and fills the header; the image is whole afterwards.
  const std::vector<std::uint8_t>& finish(std::uint32_t time_stamp, std::uint64_t flags);

  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
  // Overwrites bytes at an RVA already appended.
  void patch(std::uint32_t rva, const void* data, std::size_t size) { std::memcpy(&bytes_[rva], data, size); }

 private:
  std::vector<std::uint8_t> bytes_;
  struct directory_entry {
    std::uint32_t type;
    minidump_location where;
  };
  std::vector<directory_entry> directory_;
};

// The AMD64 thread context of a dump (1232 bytes); the machine keeps the integer registers, the flags and
// the instruction pointer, every other field is zero.
#pragma pack(push, 1)
struct amd64_context {
  std::uint64_t home[6];
  std::uint32_t context_flags;
  std::uint32_t mx_csr;
  std::uint16_t seg_cs, seg_ds, seg_es, seg_fs, seg_gs, seg_ss;
  std::uint32_t eflags;
  std::uint64_t dr[6];
  std::uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi;
  std::uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
  std::uint64_t rip;
  std::uint8_t float_save[512];
  std::uint8_t vector_register[26 * 16];
  std::uint64_t vector_control, debug_control, last_branch_to_rip, last_branch_from_rip,
      last_exception_to_rip, last_exception_from_rip;
};
#pragma pack(pop)
static_assert(sizeof(amd64_context) == 1232);

}  // namespace plx::platform::detail
