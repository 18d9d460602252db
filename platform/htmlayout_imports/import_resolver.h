// The resolver behind each import stub of the HTML engine: the entry's address, resolved once into the
// stub's slot, or a delay_load_failure. Any thread.
#pragma once

#include <atomic>

namespace plx::platform::detail {

void* resolve_htmlayout_entry(std::atomic<void*>& slot, const char* entry);

template <typename Function>
Function htmlayout_entry(std::atomic<void*>& slot, const char* entry) {
  return reinterpret_cast<Function>(resolve_htmlayout_entry(slot, entry));
}

}  // namespace plx::platform::detail

// Defines the stub `name` of platform/htmlayout.h: it calls the library's entry of the same name.
#define PLX_HL_IMPORT(result, name, params, args)                                                      \
  extern "C" result WINAPI name params {                                                                  \
    static std::atomic<void*> slot{nullptr};                                                              \
    return ::plx::platform::detail::htmlayout_entry<decltype(&name)>(slot, #name) args;                  \
  }
