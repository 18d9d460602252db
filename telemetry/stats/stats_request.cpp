// The wire form of one statistics report (see stats_request.h).
#include "telemetry/stats/stats_request.h"

#include <algorithm>

#include <fmt/xchar.h>

#include "base/crypto/md5.h"
#include "base/encoding/base64.h"
#include "base/environment/os_version.h"
#include "platform/windows.h"

namespace plx::stats {

std::wstring OneLine(std::wstring text) {
  std::replace_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
  return text;
}

std::vector<std::uint8_t> BuildReportBody(const StatsValues& values, const std::vector<std::wstring>& extra,
                                          std::int64_t now) {
  StatsValues merged = values;
  for (const std::wstring& line : extra) {
    const std::size_t equals = line.find(L'=');
    if (equals == std::wstring::npos) continue;
    merged[line.substr(0, equals)] = line.substr(equals + 1);
  }
  std::string text;
  for (const auto& [key, value] : merged) {
    text += platform::to_utf8(OneLine(key));
    text += '=';
    text += platform::to_utf8(OneLine(value));
    text += '\n';
  }
  text += "statsSendTime=" + std::to_string(now) + "\n";
  return {text.begin(), text.end()};
}

std::vector<std::string> BuildReportHeaders(const std::vector<std::uint8_t>& body) {
  std::uint8_t digest[16] = {};
  root::md5_compute(body.data(), body.size(), digest);
  return {"Content-MD5: " + strings::Base64Encode(digest, digest + sizeof(digest)), "Content-Type: ixus4/stats",
          "Expect:"};
}

std::wstring OperatingSystemLine() {
  const auto record = environment::os_version::get_version_record();
  const RTL_OSVERSIONINFOEXW& v = record->info;
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  const DWORD service_pack = v.wServicePackMajor + v.wServicePackMinor * 65536u;
  const wchar_t* architecture = system.u.s.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? L"AMD64" : L"32";
  const wchar_t* server = v.wProductType == VER_NT_WORKSTATION ? L"" : L"srv";
  return fmt::format(L"win,{},{},{},{},{},{}{}", v.dwMajorVersion, v.dwMinorVersion, v.dwPlatformId,
                     v.dwBuildNumber, service_pack, architecture, server);
}

}  // namespace plx::stats
