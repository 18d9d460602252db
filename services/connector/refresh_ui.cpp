// The connector's notice to the product's UI: the shutdown blocker program beside the running executable,
// started with "notify_ui <mode> <flags>" in the user's sessions (dorad_connector.h).
#include <exception>
#include <string>

#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "platform/windows.h"
#include "services/connector/dorad_connector.h"
#include "system/processes/launch/process_launcher.h"
#include "system/processes/security/tokens.h"

namespace plx::services {

namespace {

const log::LogSite kSite("conn", "7B2F0A94", __LINE__);

// A blocker that does not end never holds the engine longer than this in one session.
constexpr DWORD kBlockerWaitMs = 10000;

void RunInUserSessions(const std::wstring& command_line) {
  std::vector<systools::process_handle> tokens;
  try {
    tokens = systools::GetSessionUserTokens(true);
  } catch (const std::exception& e) {
    log::Error(kSite, "RefreshUi: unable to enumerate users ({})", e.what());
    return;
  }
  for (const systools::process_handle& token : tokens) {
    systools::CreateProcessOptions options;
    options.show_window = true;
    options.command_line = command_line;
    try {
      const systools::ProcessInfo started = systools::CreateProcessWithToken(options, token.get());
      log::Notice(kSite, L"RefreshUi: '{}' successfully created for user", command_line);
      if (WaitForSingleObject(started.process, kBlockerWaitMs) == WAIT_TIMEOUT) {
        log::Warning(kSite, L"RefreshUi: '{}' still runs after {} ms, going on with the next session", command_line,
                     kBlockerWaitMs);
      }
    } catch (const std::exception& e) {
      log::Error(kSite, "RefreshUi: unable to run process ({})", e.what());
    }
  }
}

}  // namespace

void DoradConnector::RefreshUi(int mode, std::uint32_t flags) {
  const std::wstring arguments = L"notify_ui " + std::to_wstring(mode) + L" " + std::to_wstring(flags);
  const std::wstring program = files::combine_path(files::get_parent_directory(files::get_module_path()), L"haltrun.exe");
  const std::wstring command_line = L"\"" + program + L"\" " + arguments;
  try {
    if (systools::RunningUnderServiceAccount()) {
      RunInUserSessions(command_line);
      return;
    }
    const DWORD code = systools::RunProcessAndWait(command_line, false, kBlockerWaitMs);
    log::Notice(kSite, L"RefreshUi: '{}' successfully created, return code {}", command_line, code);
  } catch (const std::exception& e) {
    log::Error(kSite, "RefreshUi: unable to run process ({})", e.what());
  }
}

}  // namespace plx::services
