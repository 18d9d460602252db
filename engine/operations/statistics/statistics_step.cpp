// The statistics step that ends every operation (MervikProcess::WriteStatistics): Stats.ini of the setup
// folder brought up to date (docs/formats/stats-ini.md): the download counters summed over runs, the setup
// stage's figures, the parts' action records, the components and their blacklist, the one-shot markers and the last download URLs.
#include <array>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/ini/ini_file.h"
#include "base/ini/ini_values.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "engine/process/detection/detection_steps.h"
#include "engine/process/groups/group_maps.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "telemetry/stats/mervik_stats.h"
#include "net/download/dld_wrapper.h"
#include "net/download/small_services/small_services.h"
#include "packages/setup_state/stats/action_records.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "script/command_line/command_line.h"
#include "telemetry/stats/network_counters.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("stats", "9D3F4B62", __LINE__);

constexpr std::uint32_t kCannotContinue = 0xA003;
constexpr std::uint16_t kMoveAttempts = 3;

enum Operation {
  kInstall = 2,
  kChange = 3,
  kRepairSetup = 4,
  kRepair = 5,
  kUninstall = 6,
  kUpdateVps = 7,
  kUpdateSetup = 8,
  kUpdateProgram = 10,
  kUpdateSetupAndVps = 19,
};

// The editions whose cleanup component is the "morsk" one.
bool MorskEdition(int edition) {
  for (const int e : {1, 2, 3, 12, 14, 18, 19, 20, 21, 22}) {
    if (e == edition) return true;
  }
  return false;
}

void LogDownloads(const downloader::DldWrapper::Statistics& counters) {
  wchar_t kilobytes[64] = {};
  downloader::FormatNumberLocale(static_cast<double>(counters.bytes) / 1024.0, kilobytes, 64);
  log::Info(kSite, L"Downloaded files: {} ({} KB)", counters.files, kilobytes);
  log::Info(kSite, L"Download time: {}", stats::FormatDownloadTime(counters.tspan + 1000));
}

}  // namespace

bool MervikProcess::IsReportedRun() const {
  const int mode = state_.start_mode;
  if (mode == 2 || mode == 3 || mode == 14 || mode == 15 || mode == 16) return true;
  for (const int operation : {3, 5, 6, 7, 10, 14, 18}) {
    if (state_.operation == operation) return true;
  }
  return false;
}

ActionRecord MervikProcess::PartActionRecord(const std::wstring& part, const SetupIni& ini) {
  const PartTimeRecord& from = state_.part_records[part];
  ActionRecord record;
  record.id = from.time;
  record.edition_from = from.edition;
  record.ver_from = static_cast<std::int32_t>(from.version);
  if (from.file_version) {
    const auto& v = *from.file_version;
    record.ver_res_from.major = v[0];
    record.ver_res_from.minor = v[1];
    record.ver_res_from.build = v[2];
    record.ver_res_from.revision = v[3];
  }
  PartVersion current;
  ini.GetPartInfo(part, current);
  record.ver_to = current.version;
  record.ver_res_to = record.ver_res_from;
  CommandLine command_line = state_.GetCommandLine();
  command_line.SetProgramPath(L"");
  record.cmdline = command_line.ToString(false);
  record.status = static_cast<std::int32_t>(error_code_);
  std::wstring program;
  if (part == L"program" || part == L"setup") {
    record.edition_to = state_.edition;
    for (const std::int32_t edition : {ini.new_edition, GetCurrentEdition(), GetInstalledEdition()}) {
      if (record.edition_to == -1) record.edition_to = edition;
    }
  }
  if (part == L"program") {
    program = state_.mSymbols.ExpandPath(L"%ROPATH%", branding::GetThisServiceExeName().c_str());
  } else if (part == L"setup") {
    program = state_.mSymbols.ExpandPath(L"%SETUPPATH%", (ini.NewInstaller().directory + L"\\mervik.exe").c_str());
    if (ini.NewInstaller().directory.empty() || !files::file_exists(program)) {
      program = state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"mervik.exe");
    }
  }
  if (!program.empty()) {
    try {
      const std::array<std::uint16_t, 4> v = PendingFileVersion(state_, program);
      record.ver_res_to.major = v[0];
      record.ver_res_to.minor = v[1];
      record.ver_res_to.build = v[2];
      record.ver_res_to.revision = v[3];
    } catch (const std::exception&) {
      // The resource version keeps its earlier value.
    }
  }
  const bool applied = part == L"vps" || part == L"vusk2" || part == L"setup" ||
                       (part == L"program" && !state_.IsRebootNeeded());
  if (applied) record.applied = static_cast<std::int64_t>(std::time(nullptr));
  return record;
}

void MervikProcess::WriteActionRecords(const std::wstring& stats_ini) {
  ActionRecords records;
  ini::ini_file file;
  if (file.load(stats_ini)) {
    try {
      records.ReadActionRecords(file);
    } catch (const std::invalid_argument&) {
      records = ActionRecords();  // a damaged record gives no records
    }
  }
  const SetupIni& ini = setup_state_.setup_ini;
  const int operation = state_.operation;
  bool changed = false;
  for (const std::wstring& part : ini.GetPartNames()) {
    const ActionRecord record = PartActionRecord(part, ini);
    const bool versions_differ = record.ver_from != record.ver_to;
    bool store = false;
    if (part == L"program") {
      store = record.edition_from != record.edition_to || versions_differ || operation == kRepair;
    } else if (part == L"setup") {
      store = versions_differ || operation == kRepairSetup;
    } else if (part == L"vps" || part == L"vusk2") {
      store = versions_differ || operation == kRepair;
    }
    if (store && records.SetActionRecord(part, record)) changed = true;
  }
  if (changed) records.WriteActionRecords(stats_ini);
}

void MervikProcess::WriteSetupStage(const std::wstring& stats_ini) {
  const downloader::DldWrapper::Statistics& counters = download_wrapper_->statistics;
  const std::uint64_t duration = counters.updateEnd - counters.updateStart;
  if (counters.updateEnd > counters.updateStart) {
    ini::write_int64(stats_ini, L"Setup", L"tupdt", static_cast<std::int64_t>(duration));
  }
  ini::write_int64(stats_ini, L"Setup", L"tspan", static_cast<std::int64_t>(counters.tspan));
  ini::write_int64(stats_ini, L"Setup", L"bytes", static_cast<std::int64_t>(counters.bytes));
  ini::write_int64(stats_ini, L"Setup", L"files", static_cast<std::int64_t>(counters.files));
}

void MervikProcess::WriteComponents(const std::wstring& stats_ini) {
  ini::ini_file file;
  if (!file.load(stats_ini) && files::file_exists(stats_ini)) return;
  ini::ini_section& components = file.get_section(L"Components");
  for (const wchar_t* part : {L"program", L"setup", L"vps"}) {
    const auto* groups = GroupsOfPart(part);
    if (!groups) continue;
    for (const auto& [code, group] : *groups) {
      if (GroupFlag(state_.selected_groups, part, code) || GroupFlag(state_.initial_selected_groups, part, code)) {
        components.set_string(code, L"2");
      } else {
        components.keys().erase(code);
      }
    }
  }
  const int operation = state_.operation;
  if (operation == kInstall || operation == kChange || operation == kUpdateProgram) {
    const bool morsk = MorskEdition(state_.edition) || GroupFlag(state_.disabled_groups, L"program", L"qis_cmp_cleanup");
    components.keys().erase(morsk ? L"qis_cmp_cleanup" : L"qis_cmp_morsk");
    components.set_string(morsk ? L"qis_cmp_morsk" : L"qis_cmp_cleanup", L"2");
  }
  if (GroupFlag(state_.disabled_groups, L"program", L"qis_cmp_harbx")) {
    components.keys().erase(L"qis_cmp_harbx");
  } else {
    components.set_string(L"qis_cmp_harbx", L"2");
  }
  ini::ini_section& blacklist = file.get_section(L"AutoDeploymentBlackList");
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  for (const std::wstring& group : state_.auto_deployment_blacklist_additions) blacklist.SetInt(group, now);
  SaveThroughTemporary(file, stats_ini, kMoveAttempts);
}

void MervikProcess::ResetStatsMarkers(const std::wstring& stats_ini) {
  const wchar_t* path = stats_ini.c_str();
  WritePrivateProfileStringW(L"Common", L"FirstInstall", L"0", path);
  if (offer_event_ > 0) {
    WritePrivateProfileStringW(L"Common", L"OfferEvent", L"0", path);
    offer_event_ = 0;
  }
  WritePrivateProfileStringW(L"Common", L"OnlineInstaller_status", L"-1", path);
  const int operation = state_.operation;
  if (!download_wrapper_ || !(state_.start_mode == 2 || state_.start_mode == 3 || operation == kUpdateVps ||
                              operation == kUpdateProgram)) {
    return;
  }
  const auto& last = download_wrapper_->statistics.lastServers;
  for (const auto& [part, key] : {std::pair{L"program", L"LastPgmUrl"}, std::pair{L"vps", L"LastVpsUrl"}}) {
    const auto found = last.find(part);
    if (found != last.end() && found->second && !found->second->url.empty()) {
      WritePrivateProfileStringW(L"Urls", key, found->second->url.c_str(), path);
    }
  }
}

void MervikProcess::WriteStatisticsText(const std::wstring& path, const std::wstring& text) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;  // skipped without a message
  std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
  const std::vector<std::uint8_t> image = platform::to_utf16le(text);
  bytes.insert(bytes.end(), image.begin(), image.end());
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void MervikProcess::SendStatisticsReport(const std::vector<std::wstring>& report) {
  const std::wstring config = state_.IsSfxStart() ? files::combine_path(state_.container_folder, L"config.def")
                                                  : state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"config.def");
  if (ini::read_int(config, L"Mervik.Stats", L"SendHttp", 1) == 0 || !statistics_) return;
  try {
    statistics_->ChooseStatsServer(report);
  } catch (const exceptions::detail::base& e) {
    log::Error(kSite, "Unable to send statistics with error 0x{:08X} ({})!", static_cast<std::uint32_t>(e.code()),
               e.what());
  }
}

std::int32_t MervikProcess::WriteStatistics() {
  const std::wstring stats_ini = state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"Stats.ini");
  const bool installed = state_.product_installed;
  const bool counted = installed && error_code_ != kCannotContinue && download_wrapper_;
  std::int64_t tried_servers = 0;
  if (installed) WriteActionRecords(stats_ini);
  if (counted) {
    downloader::DldWrapper::Statistics& counters = download_wrapper_->statistics;
    LogDownloads(counters);
    if (error_code_ == 0 && (state_.operation == kUpdateSetup || state_.operation == kUpdateSetupAndVps)) {
      WriteSetupStage(stats_ini);
    }
    tried_servers = stats::AddStoredNetworkCounters(stats_ini, counters);
  }
  if (installed && group_definitions_ && state_.operation != kUninstall) WriteComponents(stats_ini);
  std::int32_t result = 0;
  if (IsReportedRun()) {
    std::vector<std::wstring> report;
    result = BuildStatisticsReport(report);
    std::wstring text;
    for (const std::wstring& line : report) text += line + L"\n";
    if (installed) WriteStatisticsText(state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"Stats.txt"), text);
    log::Debug(kSite, L"iXUS payload:\r\n{}\r\n", text);
    SendStatisticsReport(report);
    if (installed) ResetStatsMarkers(stats_ini);
  }
  if (counted) stats::StoreNetworkCounters(stats_ini, download_wrapper_->statistics, tried_servers);
  return result;
}

}  // namespace plx::mervik
