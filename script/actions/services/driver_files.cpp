#include "script/actions/services/driver_files.h"

#include "base/files/operations/file_operations.h"
#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/files/paths/fs_redirection.h"
#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "script/actions/action.h"
#include "script/actions/files/file_steps.h"

namespace plx::repository {

std::wstring DriverTemporaryName(const std::wstring& file) {
  return files::get_unique_file_name(files::get_parent_directory(file), L"plx", L"tmp");
}

void RaiseDriverFileError(const std::wstring& kind, const wchar_t* what, const std::wstring& from,
                          const std::wstring& to) {
  const DWORD error = GetLastError();
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(error),
                          L"{}: unable to {} driver '{}' into '{}' with code {}", kind, std::wstring(what), from, to,
                          GetSystemErrorText(error));
}

std::wstring SetDriverAside(ActionContext& context, const std::wstring& kind, const std::wstring& file) {
  const std::wstring tmp = DriverTemporaryName(file);
  file_steps::ClearReadOnly(tmp);
  file_steps::ClearReadOnly(file);
  if (context.mCommitted) {
    if (!files::move_file(file, tmp, true, 3)) RaiseDriverFileError(kind, L"rename", file, tmp);
    MoveFileExW(tmp.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  } else {
    context.mTransaction.AddFile(file, tmp, ImmediatelyOnly, log::level::info, true);
    context.mTransaction.AddFile(tmp, L"", OnReboot, log::level::info, true);
  }
  return tmp;
}

std::int32_t RetireDriverFile(ActionContext& context, const std::wstring& kind, const std::wstring& file) {
  if (file.empty()) return 0;
  const files::fs_redirection_auto native;
  if (!file_steps::IsFile(file)) return 0;
  try {
    SetDriverAside(context, kind, file);
    if (context.mCommitted) {
      log::Info(log::LogSite("repactions", "2D90B6E1", __LINE__),
                L"{}: Driver '{}' is scheduled to be deleted after the reboot.", kind, file);
    }
    return 0;
  } catch (const exceptions::detail::base& e) {
    log::Error(log::LogSite("repactions", "2D90B6E1", __LINE__), L"{}", strings::to_wide_utf8(e.what()));
    return e.code();
  }
}

}  // namespace plx::repository
