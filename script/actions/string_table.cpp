#include "script/actions/string_table.h"

#include "platform/windows.h"
#include "platform/base/wide.h"

namespace plx::repository {

bool FindStringTableEntry(HMODULE module, std::uint32_t id, std::uint16_t language, std::wstring& text) {
  // String ids are 16-bit: a larger one would name the block of another id once cut to a resource number.
  if (id > 0xFFFF) return false;
  HRSRC found = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  if (!bytes) return false;
  const std::size_t size = SizeofResource(module, found);
  std::size_t at = 0;
  for (std::uint32_t slot = 0; slot < 16; ++slot) {
    if (at + 2 > size) return true;  // a short block holds empty entries
    const std::size_t units = bytes[at] | (bytes[at + 1] << 8);
    at += 2;
    if (units * 2 > size - at) return true;
    if (slot == id % 16) {
      text = platform::from_utf16le(bytes + at, units * 2);
      return true;
    }
    at += units * 2;
  }
  return true;
}

}  // namespace plx::repository
