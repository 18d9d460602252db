// Small helpers the setup operations share: NTFS compression of a file or folder, the clear run's check of the
// folder it removes, a wizard slot's answer, an operation's telemetry event, the progress bar's 64-bit range
// and an action run at the end of a scope.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/progress/progress_callback.h"

#include <json/json.h>

namespace plx::tolbin {
class tolbin_json_reporter_ex;
}  // namespace plx::tolbin

namespace plx::mervik {

class ProgressCallback;

// Asks NTFS to compress the file or folder with the default format. True on success, with the thread's last
// error 0; false with the last error at the failure's code.
bool SetFileCompression(const std::wstring& path);

// Whether the clear run may remove everything below `folder`: false for an empty or relative path, a drive
// root, and the Windows, system and program-files folders themselves (any letter case, trailing backslashes
// ignored).
bool IsRemovableProgramFolder(const std::wstring& folder);

// The line of an update, repair or setup update that meets invalid product information and falls back to
// the new setup's extraction.
inline constexpr char kInvalidProductInfoFallback[] = "AE_INVALID_PRODUCT_INFO reached, falling into the fallback";

// What a wizard slot answers for the operation's error code: 3 done (0), 2 cancelled (0xA104), 4 any other.
inline int WizardOutcome(std::uint32_t error_code) { return error_code == 0 ? 3 : error_code == 0xA104 ? 2 : 4; }

// The main bar's range and position (nothing without a hub).
inline void SetProgressRange(ProgressCallback* progress, std::uint64_t range, std::uint64_t position = 0) {
  if (!progress) return;
  progress->SetRange0(static_cast<std::uint32_t>(range), static_cast<std::uint32_t>(range >> 32));
  progress->SetPosition0(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(position >> 32));
}

// Runs its action when the scope ends, also during unwinding; the action must not throw.
template <class Action>
class ScopeEnd {
 public:
  explicit ScopeEnd(Action action) : action_(std::move(action)) {}
  ~ScopeEnd() { action_(); }
  ScopeEnd(const ScopeEnd&) = delete;
  ScopeEnd& operator=(const ScopeEnd&) = delete;

 private:
  Action action_;
};

// Sends JSON telemetry event `type`.`subtype` with `payload` (none without a reporter); a send that cannot start
// is logged and changes nothing.
void SendOperationEvent(tolbin::tolbin_json_reporter_ex* telemetry, std::int32_t type, std::int32_t subtype,
                        Json::Value payload);


}  // namespace plx::mervik
