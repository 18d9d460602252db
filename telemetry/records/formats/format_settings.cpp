#include "telemetry/records/formats/format_settings.h"

#include "telemetry/client/client_settings.h"

namespace plx::tolbin_client {

namespace {

settings::PropertyPath FormatPath(const wchar_t* section, const wchar_t* key) {
  return settings::PropertyPath(std::wstring(L"pxdef://config/") + section + L"/" + key);
}

}  // namespace

std::wstring ReadFormatText(const wchar_t* section, const wchar_t* key, const std::wstring& default_value) {
  return ReadTextSetting(FormatPath(section, key)).value_or(default_value);
}

std::wstring ReadCollectorHost(const wchar_t* section, const wchar_t* built_in_host) {
  // The empty default makes an unreadable setting look like an empty one, so one test covers both.
  const std::wstring host = ReadFormatText(section, L"HostName", L"");
  return host.empty() ? built_in_host : host;
}

bool ReadUseGzip(const wchar_t* section) { return ReadBoolSetting(FormatPath(section, L"UseGzip")).value_or(true); }

}  // namespace plx::tolbin_client
