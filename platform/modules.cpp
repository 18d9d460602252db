#include "platform/modules.h"

#include <dlfcn.h>

#include "platform/errors.h"

HMODULE WINAPI GetModuleHandleW(LPCWSTR module_name) {
  if (!module_name) {
    static void* main_program = ::dlopen(nullptr, RTLD_NOW);
    return static_cast<HMODULE>(main_program);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
