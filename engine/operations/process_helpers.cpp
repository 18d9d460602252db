#include "engine/operations/process_helpers.h"

#include <exception>

#include "base/log/front_end.h"
#include "engine/progress/progress_callback.h"
#include "platform/windows.h"
#include "telemetry/installer/tolbin_json_reporter_ex.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

}  // namespace

void SendOperationEvent(tolbin::tolbin_json_reporter_ex* telemetry, std::int32_t type, std::int32_t subtype,
                        Json::Value payload) {
  if (!telemetry) return;
  try {
    telemetry->SendEvent(tolbin::JsonEventId{type, subtype}, payload);
  } catch (const std::exception& e) {
    log::Error(kSite, e, "Send event '{}' to tolbin failed.", fmt::format("{}.{}", type, subtype));
  }
}

bool SetFileCompression(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_DATA | FILE_WRITE_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  USHORT format = COMPRESSION_FORMAT_DEFAULT;
  DWORD returned = 0;
  const bool done = DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr);
  const DWORD error = done ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return done;
}

}  // namespace plx::mervik
