// The result table of an update (MervikProcess::BuildComponentsTable, docs/formats/update-result-table.md):
// the error or the updated part with its versions, the times, the downloads and the servers, in the setup
// strings of the GUI host's language. It takes over the figures of an earlier setup-update stage that
// Stats.ini holds, so that a two-stage update shows the totals of both stages.
#include <cstdint>
#include <string>

#include "base/helpers/string_helpers.h"
#include "base/ini/ini_file.h"
#include "base/ini/ini_values.h"
#include "engine/gui/gui_wizard.h"
#include "engine/process/mervik_process.h"
#include "net/download/dld_wrapper.h"
#include "net/download/small_services/small_services.h"
#include "net/http/resolution/ip_address_text.h"
#include "packages/formats/packed_version.h"
#include "packages/setup_state/identity/installation_identity.h"
#include "script/actions/action.h"
#include "telemetry/stats/network_counters.h"

namespace plx::mervik {

namespace {

constexpr std::uint32_t kProgramTitle = 10054;
constexpr std::uint32_t kDefinitionsTitle = 10055;
constexpr std::uint32_t kUpToDate = 10056;
constexpr std::uint32_t kUpdated = 10057;
constexpr std::uint32_t kOneVersion = 10058;
constexpr std::uint32_t kTwoVersions = 10059;
constexpr std::uint32_t kErrorTitle = 10060;
constexpr std::uint32_t kTotalTimeTitle = 10061;
constexpr std::uint32_t kDownloadsTitle = 10062;
constexpr std::uint32_t kDownloadsValue = 10063;
constexpr std::uint32_t kDownloadTimeTitle = 10064;
constexpr std::uint32_t kServerTitle = 10065;
constexpr std::uint32_t kSeconds = 10066;
constexpr std::uint32_t kMinutes = 10067;

constexpr std::uint32_t kNothingToUpdate = 0xA005;
constexpr std::uint32_t kUnknownVersion = 0xFFFFFFFF;
// Every formatted text fits the scratch buffer of 32 768 characters, its terminator included.
constexpr std::size_t kLongestText = 32767;

enum Operation { kUpdateVps = 7, kUpdateSetup = 8, kUpdateProgram = 10, kUpdateSetupAndVps = 19 };

// The setup string, empty when it cannot be loaded.
std::wstring Text(std::uint32_t id) {
  std::wstring text;
  if (!GuiWizard::GetHostString(id, text)) text.clear();
  if (text.size() > kLongestText) text.resize(kLongestText);
  return text;
}

// The setup string `id` (a template in the Windows form, "%s" a wide text) formatted with `arguments`.
template <class... Args>
std::wstring Formatted(std::uint32_t id, const Args&... arguments) {
  const std::wstring form = repository::WideFormatTemplate(Text(id));
  if (form.empty()) return {};
  std::wstring text;
  strings::FormatW(text, form.c_str(), arguments...);
  if (text.size() > kLongestText) text.resize(kLongestText);
  return text;
}

std::wstring Duration(std::uint64_t ms) { return stats::FormatDownloadTime(ms, Text(kSeconds), Text(kMinutes)); }

std::wstring Row(const std::wstring& title, const std::wstring& value) {
  return L"<tr><td>" + title + L" </td><td>" + value + L"</td></tr>";
}

// The row of a part whose versions `write` turns into text: updated when the first record's version is known
// and differs from the one installed when the run began.
template <class Write>
std::wstring PartRow(std::uint32_t title, const PartInfo& part, Write write) {
  const std::uint32_t before = part.loaded_installed_version;
  const std::uint32_t now = part.installed.version;
  const bool updated = now != kUnknownVersion && now != before;
  std::wstring versions;
  if (updated && before == kUnknownVersion) {
    versions = Formatted(kOneVersion, write(now).c_str());
  } else if (updated) {
    versions = Formatted(kTwoVersions, write(before).c_str(), write(now).c_str());
  } else {
    versions = Formatted(kOneVersion, write(before).c_str());
  }
  return L"<tr><td>" + Text(title) + L" </td><td>" + Text(updated ? kUpdated : kUpToDate) + versions + L"</td></tr>";
}

// The figures of a setup-update stage (Stats.ini, section "Setup") that this table takes over: each key
// above 0 is read and set to 0.
struct SetupStage {
  std::uint64_t tupdt = 0;
  std::uint64_t tspan = 0;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

SetupStage TakeSetupStage(const std::wstring& stats_ini) {
  SetupStage stage;
  ini::ini_file file;
  if (!file.load(stats_ini)) return stage;
  const ini::ini_section& section = file.find_section(L"Setup");
  for (const auto& [key, value] : {std::pair{L"tupdt", &stage.tupdt}, std::pair{L"tspan", &stage.tspan},
                                   std::pair{L"bytes", &stage.bytes}, std::pair{L"files", &stage.files}}) {
    const std::int64_t stored = section.get_int64(key, 0);
    if (stored <= 0) continue;
    *value = static_cast<std::uint64_t>(stored);
    ini::write_int64(stats_ini, L"Setup", key, 0);
  }
  return stage;
}

std::wstring ServerRow(const downloader::DldWrapper::Statistics& counters, const wchar_t* part) {
  const auto found = counters.lastServers.find(part);
  if (found == counters.lastServers.end() || !found->second) return {};
  const downloader::IpAddress& address = found->second->address;
  const std::wstring text = address.valid() ? net::IpAddressToText(address.bytes()) : L"-";
  return L"<tr><td>" + Text(kServerTitle) + L"</td><td>" + found->second->url + L" [" + text + L"]</td></tr>";
}

}  // namespace

std::wstring MervikProcess::BuildComponentsTable(int status_code) {
  std::wstring table = L"<table #upd_components>\r\n";
  const int operation = state_.operation;
  const std::uint32_t status = static_cast<std::uint32_t>(status_code);
  PartInfo* vps = pkg_engine_ ? pkg_engine_->GetPart(L"vps") : nullptr;
  PartInfo* program = pkg_engine_ ? pkg_engine_->GetPart(L"program") : nullptr;

  std::wstring error;
  if (status != 0 && status != kNothingToUpdate && GetSetupErrorString(status, error)) {
    table += L"<tr><td>" + Formatted(kErrorTitle, L"") + L"</td><td>" + error + L"</td></tr>";
  } else if (vps && operation == kUpdateVps) {
    table += PartRow(kDefinitionsTitle, *vps, [](std::uint32_t v) { return FormatVpsVersion(v); });
  } else if (program &&
             (operation == kUpdateSetup || operation == kUpdateProgram || operation == kUpdateSetupAndVps)) {
    table += PartRow(kProgramTitle, *program, [](std::uint32_t v) { return FormatPackedVersion(v); });
  }

  const SetupStage stage = TakeSetupStage(state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"Stats.ini"));
  if (download_wrapper_) {
    downloader::DldWrapper::Statistics& counters = download_wrapper_->statistics;
    counters.updateEnd += stage.tupdt;
    if (counters.updateStart != 0 && counters.updateEnd != 0) {
      const std::uint64_t elapsed =
          counters.updateEnd > counters.updateStart ? counters.updateEnd - counters.updateStart : 0;
      table += Row(Text(kTotalTimeTitle), Duration(elapsed));
    }
    table += Row(Text(kDownloadTimeTitle), Duration(counters.tspan + stage.tspan + 1000));
    wchar_t kilobytes[64] = {};
    downloader::FormatNumberLocale(static_cast<double>(counters.bytes + stage.bytes) / 1024.0, kilobytes, 64);
    table += Row(Text(kDownloadsTitle), Formatted(kDownloadsValue, static_cast<int>(counters.files + stage.files),
                                                  static_cast<const wchar_t*>(kilobytes)));
    if (operation == kUpdateVps || operation == kUpdateProgram) table += ServerRow(counters, L"vps");
    if (operation == kUpdateProgram) table += ServerRow(counters, L"program");
  }
  return table + L"</table>";
}

}  // namespace plx::mervik
