// Patches of entries of the process's own system code: the first bytes of an exported function replaced by a
// stub that returns 0 (the host processor's form), with the old bytes kept to put back. The crash guard stubs
// kernel32's SetUnhandledExceptionFilter, so that no later caller replaces its filter, and IsDebuggerPresent
// while the dumper service debugs the process. On a processor without a stub form no entry is writable.
//
// Threading: the program's main thread, with no other thread running the patched entry at the time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace plx::crashguard {

struct SavedEntry {
  void* entry = nullptr;  // null: nothing saved
  std::array<std::uint8_t, 8> bytes{};
  std::size_t size = 0;
};

// The address GetProcAddress gives for `name` in `module`, a leading short jump followed once; null when
// there is none.
void* LocateEntry(const wchar_t* module, const char* name);
// Writes the "return 0" stub over the first `size` bytes (3 to 8) of the entry, the rest of them filled with
// breakpoints; false (nothing changed) when the entry is null or cannot be made writable.
bool PatchReturnZero(void* entry, std::size_t size, SavedEntry& saved);
// Puts saved bytes back; false when the entry cannot be made writable. `saved` is empty afterwards.
bool RestoreEntry(SavedEntry& saved);

}  // namespace plx::crashguard
