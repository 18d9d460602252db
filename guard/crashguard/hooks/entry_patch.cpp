#include "guard/crashguard/hooks/entry_patch.h"

#include <cstring>

#include "platform/memory/image_protection.h"
#include "platform/windows.h"

namespace plx::crashguard {

namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr std::uint8_t kReturnZero[] = {0x31, 0xC0, 0xC3};  // xor eax, eax; ret
constexpr std::uint8_t kBreakpoint = 0xCC;
constexpr bool kHaveStub = true;
#else
constexpr std::uint8_t kReturnZero[] = {0};
constexpr std::uint8_t kBreakpoint = 0;
constexpr bool kHaveStub = false;
#endif

bool WriteCode(void* at, const std::uint8_t* bytes, std::size_t size) {
  DWORD old = 0;
  if (!VirtualProtect(at, size, PAGE_EXECUTE_WRITECOPY, &old)) return false;
  std::memcpy(at, bytes, size);
  DWORD ignored = 0;
  VirtualProtect(at, size, old, &ignored);
  FlushInstructionCache(GetCurrentProcess(), at, size);
  return true;
}

}  // namespace

void* LocateEntry(const wchar_t* module, const char* name) {
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) return nullptr;
  auto* entry = reinterpret_cast<std::uint8_t*>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
  if (entry && kHaveStub && entry[0] == 0xEB) entry += 2 + static_cast<std::int8_t>(entry[1]);
  return entry;
}

bool PatchReturnZero(void* entry, std::size_t size, SavedEntry& saved) {
  if (!kHaveStub || !entry || size < sizeof kReturnZero || size > saved.bytes.size()) return false;
  std::array<std::uint8_t, 8> stub{};
  stub.fill(kBreakpoint);
  std::memcpy(stub.data(), kReturnZero, sizeof kReturnZero);
  SavedEntry old;
  old.entry = entry;
  old.size = size;
  std::memcpy(old.bytes.data(), entry, size);
  if (!WriteCode(entry, stub.data(), size)) return false;
  saved = old;
  return true;
}

bool RestoreEntry(SavedEntry& saved) {
  const SavedEntry old = saved;
  saved = SavedEntry{};
  return old.entry && WriteCode(old.entry, old.bytes.data(), old.size);
}

}  // namespace plx::crashguard
