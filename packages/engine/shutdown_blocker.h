// The shutdown blocker launcher: while setup works, it writes the blocker program that the engine library
// carries as its resource FILE 54870 beside that library as "haltrun.exe", starts it with the engine's
// process id, a title and a reason (which keep a shutdown-block reason on screen until the engine ends),
// and ends it again afterwards. Outside a service account the engine also moves itself to shutdown level
// 0x100 meanwhile, so that Windows asks it after the other applications.
//
// Threading: one launcher belongs to one setup operation on one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "system/processes/launch/process_info.h"

namespace plx::mervik {

class ShutdownBlocker {
 public:
  // Setup strings: the title, and the reasons for installation, updates and uninstallation.
  static constexpr std::int32_t kTitleString = 10106;
  static constexpr std::int32_t kInstallingString = 10107;
  static constexpr std::int32_t kUpdatingString = 10108;
  static constexpr std::int32_t kUninstallingString = 10109;
  static constexpr std::uint16_t kBlockerResource = 54870;

  ShutdownBlocker() = default;
  ShutdownBlocker(const ShutdownBlocker&) = delete;
  ShutdownBlocker& operator=(const ShutdownBlocker&) = delete;

  // Writes (unless the file already holds exactly the resource's bytes) and starts the blocker; texts come
  // from the module's export "LoadSetupString" in `language`. A null module or one without that export
  // raises plx::exceptions::error with code 2; resource, file and process errors propagate.
  void Start(HMODULE engine_module, HMODULE unused, std::int32_t reason_id, std::uint32_t language);
  // Ends every blocker started since the last Stop through the handle kept from its start, and restores
  // the shutdown parameters saved by Start. Never throws.
  void Stop() noexcept;

 private:
  DWORD saved_level_ = 0;  // 0: nothing saved
  DWORD saved_flags_ = 0;
  std::vector<systools::ProcessInfo> started_;
};

// The blocker for the lifetime of one operation: started by the constructor (what Start throws propagates),
// stopped by the destructor.
class ShutdownBlockReason {
 public:
  ShutdownBlockReason(HMODULE engine_module, HMODULE unused, std::int32_t reason_id, std::uint32_t language) {
    blocker_.Start(engine_module, unused, reason_id, language);
  }
  ~ShutdownBlockReason() { blocker_.Stop(); }
  ShutdownBlockReason(const ShutdownBlockReason&) = delete;
  ShutdownBlockReason& operator=(const ShutdownBlockReason&) = delete;

 private:
  ShutdownBlocker blocker_;
};

}  // namespace plx::mervik
