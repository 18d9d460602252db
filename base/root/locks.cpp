#include "base/root/locks.h"

#include <new>

#include "platform/memory/memory.h"

namespace plx::root {

namespace detail {

CRITICAL_SECTION* new_critical_section() {
  void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(CRITICAL_SECTION));
  if (!memory) return nullptr;
  auto* section = static_cast<CRITICAL_SECTION*>(memory);
  if (!InitializeCriticalSectionEx(section, 0, CRITICAL_SECTION_NO_DEBUG_INFO)) {
    HeapFree(GetProcessHeap(), 0, memory);
    return nullptr;
  }
  return section;
}

void delete_critical_section(CRITICAL_SECTION*& section) {
  if (!section) return;
  DeleteCriticalSection(section);
  HeapFree(GetProcessHeap(), 0, section);
  section = nullptr;
}

}  // namespace detail

namespace {
constexpr DWORD kBadArguments = 160;  // ERROR_BAD_ARGUMENTS
}

CLockCS::CLockCS() : section_(detail::new_critical_section()) {}

DWORD CLockCS::lock() {
  if (!section_) return kBadArguments;
  EnterCriticalSection(section_);
  return 0;
}

DWORD CLockCS::unlock() {
  if (!section_) return kBadArguments;
  LeaveCriticalSection(section_);
  return 0;
}

void CLockCS::destroy(bool delete_self) {
  detail::delete_critical_section(section_);
  if (delete_self) delete this;
}

}  // namespace plx::root
