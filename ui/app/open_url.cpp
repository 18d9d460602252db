// The link opener: where a page's link goes.
#include "ui/app/px_app.h"

#include "base/root/queries/process_queries.h"
#include "platform/shell/shell_objects.h"
#include "system/shell/shell_exec.h"

void PxApp::OpenUrl(const std::wstring& url) {
  // No default browser is recognised yet: the shell opens the link with the desktop user's rights; only a
  // process that runs with its user's own rights may ask ShellExecuteW directly.
  if (plx::root::IsElevatedAdministrator()) {
    plx::systools::shell_exec().execute(url, L"", L"", L"open");
    return;
  }
  ShellExecuteW(GetActiveWindow(), L"open", url.c_str(), nullptr, nullptr, SW_SHOW);
}
