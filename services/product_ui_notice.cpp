#include "services/product_ui_notice.h"

#include <exception>

#include "base/log/front_end.h"
#include "system/processes/security/tokens.h"

namespace plx::services {

namespace {
const log::LogSite kSite("mervik", "5C1E7A20", __LINE__);
}  // namespace

std::wstring ProductUiNoticeArguments(std::uint32_t code, std::uint32_t editions) {
  return L"notify_ui " + std::to_wstring(code) + L" " + std::to_wstring(editions);
}

void NotifyProductUi(const std::wstring& blocker_program, std::uint32_t code, std::uint32_t editions) {
  const std::wstring command_line = L"\"" + blocker_program + L"\" " + ProductUiNoticeArguments(code, editions);
  try {
    for (const systools::ProcessInfo& started : systools::CreateProcessInAllSessions(command_line, false)) {
      if (started.error) log::Warning(kSite, "NotifyProductUi: {}", started.error->what());
    }
  } catch (const std::exception& e) {
    // No session tokens (not running as a service account): the UI is not told, the run goes on.
    log::Warning(kSite, "NotifyProductUi: {}", e.what());
  }
}

}  // namespace plx::services
