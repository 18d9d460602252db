// The business flags, the download wrapper's proxy and the process-wide proxy (see business_proxy.h).
#include "engine/process/proxy/business_proxy.h"

#include <memory>

#include "base/log/front_end.h"
#include "engine/process/proxy/proxy_log_lines.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "net/http/proxy/global_proxy.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "platform/windows.h"
#include "remote/corvil/sync/corvil_syncer.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "9A4C2E71", __LINE__);

constexpr char kAgentName[] = "dorad! Vavovorav (mervik)";

const wchar_t* AuthorizationName(std::int32_t authorization) {
  switch (authorization) {
    case 1: return L"basic";
    case 2: return L"NTLM";
    default: return L"no authentication";
  }
}

}  // namespace

void LogProxyLines(const http::ProxySettings& settings) {
  log::Info(kSite, L"Proxy-Type: '{}'", http::ProxySettings::TypeName(settings.ProxyType));
  log::Info(kSite, L"Proxy-Authorization: '{}'", AuthorizationName(settings.Authorization));
  log::Info(kSite, L"Proxy-Port: '{}'", settings.Port);
  log::Info(kSite, L"Proxy-Name: '{}'", strings::to_wide_utf8(settings.ProxyName));
  log::Info(kSite, L"Proxy-User: '{}'", strings::to_wide_utf8(settings.UserName));
  log::Info(kSite, L"Proxy-Pass: '{}'", L"???");
  log::Info(kSite, L"Proxy-Fallback: '{}'", settings.Fallback ? 1 : 0);
}

bool AcceptProxyPort(std::int64_t port, const std::wstring& source) {
  if (port >= 1 && port <= 65535) return true;
  log::Warning(kSite, L"The proxy port {} of {} is outside 1 to 65535; the proxy settings there are not taken.", port,
               source);
  return false;
}

void ApplyBusinessFlags(MervikState& state, std::int32_t start_mode, std::int32_t edition) {
  if (IsSfxStartMode(start_mode) || !IsBusinessEdition(edition)) return;
  if (const std::optional<bool> managed = ReadBoolSetting(L"pxcfg://settings/Common/BusinessManaged")) {
    state.managed = *managed;
  }
  const bool admin_client_with_server =
      IsGroupInstalledOnMachine(L"qis_gen_adminclient") &&
      !ReadStringSetting(L"pxcfg://settings/PxAdminClient/Server").value_or(std::wstring()).empty();
  if (!admin_client_with_server) state.remote_administration = false;
}

void LoadWrapperProxy(downloader::DldWrapper& wrapper, const std::wstring& program_folder) {
  wrapper.requestOptions.UserAgent = kAgentName;
  http::ProxySettings& proxy = wrapper.proxySettings;
  proxy.Load(program_folder + L"\\setup\\Proxy.ini");
  log::Info(kSite, "Loading Proxy settings");
  LogProxyLines(proxy);
  if (const std::optional<bool> bypass = ReadBoolSetting(L"pxcfg://settings/Common/BypassProxyForLocalServer")) {
    proxy.BypassProxyForLocalServer = *bypass;
    if (*bypass) log::Info(kSite, L"Proxy-Bypass-For-Local-Server: '{}'", 1);
  }
}

void InstallGlobalProxy(const downloader::DldWrapper& wrapper) {
  net::GlobalProxy::Set(corvilsync::ToNetProxySettings(wrapper.proxySettings));
}

}  // namespace plx::mervik
