// The delay-load failure of the HTML engine's imports: raised by the first call of a function whose module
// "HTMLayout.dll" cannot be loaded or does not export the entry, with the module, the entry and the Windows
// error (ERROR_MOD_NOT_FOUND or ERROR_PROC_NOT_FOUND), as a program's start-up expects of a delay-load.
//
// Threading: any thread may call an import; the first successful resolution of an entry is kept for all.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/base/types.h"

namespace plx::platform {

class delay_load_failure : public std::runtime_error {
 public:
  delay_load_failure(std::string module, std::string entry, DWORD error);

  const std::string& module() const { return module_; }
  const std::string& entry() const { return entry_; }
  DWORD error() const { return error_; }

 private:
  std::string module_;
  std::string entry_;
  DWORD error_;
};

}  // namespace plx::platform
