/*
 * Answers reads of a simulated process's memory by building that memory on demand: the PEB, the
 * process parameters and the image path and command line texts, laid out as byte blocks at fixed
 * addresses. A caller first gathers the facts with facts_of_process, which copies them out of the
 * shared process table under the kernel lock, then passes them to read_process_memory, which lays
 * out the blocks and copies from the one that holds the address. No block outlives a read, so the
 * answer reflects the facts as they were gathered. A separate process-wide flag records that
 * shutdown has begun.
 */
#include "platform/memory/detail/process_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/modules/detail/module_table.h"
#include "platform/processes/detail/process_command_lines.h"
#include "platform/base/errors.h"
#include "platform/machine/machine.h"
#include "platform/base/native.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

namespace native = plx::platform::native;

// Set by begin_process_shutdown and not cleared here. RtlDllShutdownInProgress can name it through
// plx::platform::detail because members of an unnamed namespace are visible in the namespace
// around it.
std::atomic<bool> g_shutting_down{false};

// 64-bit layouts: PEB.ProcessParameters and RTL_USER_PROCESS_PARAMETERS.ImagePathName.
constexpr std::size_t k_peb64_size = 0x380;
constexpr std::size_t k_peb64_parameters = 0x20;
constexpr std::size_t k_params64_size = 0x400;
constexpr std::size_t k_params64_image = 0x60;
constexpr std::size_t k_params64_command = 0x70;
// 32-bit layouts.
constexpr std::size_t k_peb32_size = 0x240;
constexpr std::size_t k_peb32_parameters = 0x10;
constexpr std::size_t k_params32_size = 0x2A0;
constexpr std::size_t k_params32_image = 0x38;
constexpr std::size_t k_params32_command = 0x40;
// Where the command line texts lie (below the other blocks, room for the longest command line).
constexpr std::uint64_t k_command64 = 0x000007FFFFF00000ULL;
constexpr std::uint64_t k_command32 = 0x7EF00000ULL;

// One contiguous run of simulated memory: bytes[i] is what stands at address + i.
struct block {
  std::uint64_t address;
  std::vector<std::uint8_t> bytes;
};

// Copies the value bytewise, so the offset needs no alignment. Nothing checks bounds: offset +
// sizeof value must lie within the vector.
template <typename T>
void put(std::vector<std::uint8_t>& bytes, std::size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

std::vector<std::uint8_t> text_bytes(const std::wstring& image) {
  // The one extra element stays zero and terminates the text; the descriptor's Length leaves it
  // out, its MaximumLength counts it.
  std::vector<std::uint8_t> bytes((image.size() + 1) * sizeof(wchar_t), 0);
  std::memcpy(bytes.data(), image.data(), image.size() * sizeof(wchar_t));
  return bytes;
}

// A UNICODE_STRING descriptor at `offset` whose pointer field is `Pointer`; none for an empty text.
template <typename Pointer>
void put_string(std::vector<std::uint8_t>& bytes, std::size_t offset, const std::wstring& text, std::uint64_t at) {
  if (text.empty()) return;
  // Both lengths are 16-bit byte counts. With a two-byte wchar_t, a longer text is described as
  // 65532 bytes, which is even, and the maximum becomes 65534, which still fits.
  const auto length = static_cast<USHORT>(std::min<std::size_t>(text.size() * sizeof(wchar_t), 0xFFFF - 3));
  put<USHORT>(bytes, offset, length);
  put<USHORT>(bytes, offset + 2, static_cast<USHORT>(length + sizeof(wchar_t)));
  // The pointer is aligned to its own size after the two USHORTs: at offset + 4 in the 32-bit
  // layout, at offset + 8 in the 64-bit one.
  put<Pointer>(bytes, offset + sizeof(Pointer), static_cast<Pointer>(at));
}

// The parameters block with its header and the ImagePathName and CommandLine descriptors.
template <typename Pointer>
std::vector<std::uint8_t> parameters(std::size_t size, std::size_t image_offset, std::size_t command_offset,
                                     const process_facts& facts, std::uint64_t image_text,
                                     std::uint64_t command_text) {
  std::vector<std::uint8_t> bytes(size, 0);
  put<ULONG>(bytes, 0, static_cast<ULONG>(size));  // MaximumLength
  put<ULONG>(bytes, 4, static_cast<ULONG>(size));  // Length
  put<ULONG>(bytes, 8, 1);                         // normalised: the pointers are addresses
  put_string<Pointer>(bytes, image_offset, facts.image, image_text);
  put_string<Pointer>(bytes, command_offset, facts.command_line, command_text);
  return bytes;
}

// The blocks form a chain a reader can follow: the PEB points to the parameters, whose descriptors
// point to the texts. An address written into one block must therefore equal the address under
// which the target block is pushed.
std::vector<block> address_space(const process_facts& facts) {
  std::vector<block> blocks;
  std::vector<std::uint8_t> peb64(k_peb64_size, 0);
  put<std::uint64_t>(peb64, k_peb64_parameters, native::k_params64);
  blocks.push_back({native::k_peb64, std::move(peb64)});
  blocks.push_back({native::k_params64, parameters<std::uint64_t>(k_params64_size, k_params64_image, k_params64_command,
                                                                  facts, native::k_text64, k_command64)});
  // An empty text gets no block, matching put_string, which leaves its descriptor all zero.
  if (!facts.image.empty()) blocks.push_back({native::k_text64, text_bytes(facts.image)});
  if (!facts.command_line.empty()) blocks.push_back({k_command64, text_bytes(facts.command_line)});
  // The 32-bit set comes in addition to the 64-bit one, with its own copies of the texts at
  // addresses that fit a 32-bit pointer.
  if (facts.wow64) {
    std::vector<std::uint8_t> peb32(k_peb32_size, 0);
    put<std::uint32_t>(peb32, k_peb32_parameters, static_cast<std::uint32_t>(native::k_params32));
    blocks.push_back({native::k_peb32, std::move(peb32)});
    blocks.push_back({native::k_params32, parameters<std::uint32_t>(k_params32_size, k_params32_image,
                                                                    k_params32_command, facts, native::k_text32,
                                                                    k_command32)});
    if (!facts.image.empty()) blocks.push_back({native::k_text32, text_bytes(facts.image)});
    if (!facts.command_line.empty()) blocks.push_back({k_command32, text_bytes(facts.command_line)});
  }
  return blocks;
}

}  // namespace

bool facts_of_process(const process_identity& id, process_facts& out) {
  // The pid alone does not identify a process, since pids are reused; the start time tells two
  // holders of one pid apart.
  const bool self = id.pid == self_pid() && id.start_ticks == self_start_ticks();
  {
    // The entry found lies in the shared region, so everything needed from it is copied before the
    // lock is released.
    kernel_lock lock(*id.mapping);
    const shared_process* e = find_entry(lock.region(), id.pid, id.start_ticks);
    if (!e) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    out.image = plx::platform::from_utf8(e->image);
    out.pid = static_cast<DWORD>(e->pid);
    out.parent_pid = static_cast<DWORD>(e->parent_pid);
    out.exit_code = process_exit_code(lock.region(), id);
  }
  recorded_command_line(id.pid, id.start_ticks, out.command_line);
  // The current process names its image as GetModuleFileNameW(NULL) does, also when it came from outside.
  if (self) out.image = process_image_path();
  // The machine's profile decides this, not the process's table entry.
  out.wow64 = current_machine().profile().is_wow64();
  return true;
}

std::size_t read_process_memory(const process_facts& facts, std::uint64_t address, void* out, std::size_t size) {
  for (const block& b : address_space(facts)) {
    // The first test must precede the subtraction, which would wrap around for an address below
    // the block.
    if (address < b.address || address - b.address >= b.bytes.size()) continue;
    const std::size_t offset = static_cast<std::size_t>(address - b.address);
    // A read stops at the block's end: 0x20 bytes asked at offset 0x370 of the 0x380-byte PEB
    // yield 0x10.
    const std::size_t n = std::min(size, b.bytes.size() - offset);
    std::memcpy(out, b.bytes.data() + offset, n);
    return n;
  }
  return 0;
}

void begin_process_shutdown() { g_shutting_down.store(true); }

}  // namespace plx::platform::detail

BOOLEAN NTAPI RtlDllShutdownInProgress() {
  return plx::platform::detail::g_shutting_down.load() ? TRUE : FALSE;
}
