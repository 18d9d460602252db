#include "settings/product/convert/config_folders.h"

#include <optional>

#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "system/processes/security/tokens.h"

namespace plx::projects::dorad::settings_convert {

namespace {

log::LogSite site(int line) { return log::LogSite("settingconv", "C0F01D3A", line); }

bool ThreadImpersonates() {
  HANDLE token = nullptr;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token)) return false;
  CloseHandle(token);
  return true;
}

// Reverts the thread to the process's identity when it leaves scope, whatever ended the scope.
class impersonation {
 public:
  explicit impersonation(HANDLE token) {
    if (!ImpersonateLoggedOnUser(token)) throw exceptions::error(static_cast<int>(GetLastError()));
  }
  ~impersonation() { RevertToSelf(); }
  impersonation(const impersonation&) = delete;
  impersonation& operator=(const impersonation&) = delete;
};

std::wstring UserFolder() {
  if (ThreadImpersonates()) return ::ProductLocalAppDataFolder();
  std::optional<systools::SessionUserToken> user;
  try {
    user.emplace();
  } catch (const exceptions::error& e) {
    log::Warning(site(__LINE__), "No token of the session's user ({}), the per-user folder is this process's own",
                 e.code());
    return ::ProductLocalAppDataFolder();
  }
  const impersonation as_user(user->get());
  return ::ProductLocalAppDataFolder();
}

}  // namespace

std::wstring GetConfigFolder(const ConfigInfo& config) {
  if (config.location == k_user_folder_kind) return UserFolder();
  if (config.location == k_program_folder_kind) return ::ProductProgramFolder();
  return ::ProductDataFolder();
}

std::wstring GetConfigPath(const ConfigInfo& config) {
  std::wstring path = GetConfigFolder(config);
  files::JoinPath(path, config.file);
  return path;
}

}  // namespace plx::projects::dorad::settings_convert
