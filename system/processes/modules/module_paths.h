// The path and the folder of a loaded module: the path for the message of an interface version mismatch,
// the folder for the crash guard; and ModuleHandle, an owned HMODULE.
//
// Thread safety: every function may be called from any thread; a ModuleHandle belongs to one owner.
#pragma once

#include <string>

#include "platform/modules/modules.h"

namespace plx::systools {

// The module's path as a narrow (UTF-8) string: buffers of 256, 512, 1,024, ... bytes until one holds it;
// empty when the call fails or the path does not fit 131,072 bytes.
std::string GetModuleFileNameA(HMODULE module);
// The folder of the module's path (the text before its last "\", without it), read into 261 characters; the
// whole text when it has no "\".
std::wstring GetModuleDirectory(HMODULE module);

// Owns an HMODULE and frees it with FreeLibrary.
class ModuleHandle {
 public:
  ModuleHandle() = default;
  explicit ModuleHandle(HMODULE module) : module_(module) {}
  ~ModuleHandle() { Release(); }
  ModuleHandle(ModuleHandle&& other) noexcept;
  ModuleHandle& operator=(ModuleHandle&& other) noexcept;
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;

  HMODULE Get() const { return module_; }
  explicit operator bool() const { return module_ != nullptr; }
  // FreeLibrary of the module when there is one: ERROR_SUCCESS, or the error of a failed free. Empty afterwards.
  DWORD Release() noexcept;

 private:
  HMODULE module_ = nullptr;
};

}  // namespace plx::systools
