// Small helpers the setup operations share: NTFS compression of a file or folder, a wizard slot's answer, an
// operation's telemetry event and the range of its progress bar.
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

namespace plx::tolbin {
class tolbin_json_reporter_ex;
}  // namespace plx::tolbin

namespace plx::mervik {

class ProgressCallback;

// Asks NTFS to compress the file or folder with the default format. True on success, with the thread's last
// error 0; false with the last error at the failure's code.
bool SetFileCompression(const std::wstring& path);

// What a wizard slot answers for the operation's error code: 3 done (0), 2 cancelled (0xA104), 4 any other.
inline int WizardOutcome(std::uint32_t error_code) { return error_code == 0 ? 3 : error_code == 0xA104 ? 2 : 4; }

// Sends telemetry event `type`.`subtype` (none without a reporter); a failed send is logged and changes nothing.
void SendOperationEvent(tolbin::tolbin_json_reporter_ex* telemetry, std::int32_t type, std::int32_t subtype,
                        const Json::Value& payload);

// The main channel's range of `progress` (null: nothing) and its position at 0.
void StartProgressRange(ProgressCallback* progress, std::uint64_t range);

}  // namespace plx::mervik
