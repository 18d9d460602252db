// The statistics report of an operation (MervikProcess::BuildStatisticsReport): the product, the operation,
// the session's counters and settings, the offers, the machine and the free keys of Stats.ini, as
// "key=value" lines in the report's order (docs/formats/statistics-report.md).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <json/json.h>

#include "base/files/directories/directories.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_file.h"
#include "base/ini/ini_values.h"
#include "base/log/front_end.h"
#include "engine/process/dispatch/corvil_downloader.h"
#include "engine/process/endpoints/instance_names.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "net/download/dld_wrapper.h"
#include "net/http/resolution/ip_address_text.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "offers/products/product.h"
#include "packages/formats/packed_version.h"
#include "platform/base/wide.h"
#include "routing/client/client.h"
#include "routing/cross_product/full_paths.h"
#include "telemetry/stats/facts/machine_facts.h"
#include "telemetry/stats/stats_request.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("stats", "3B8E6D1F", __LINE__);

constexpr std::uint32_t kCannotContinue = 0xA003;
constexpr std::size_t kLineLimit = 32767;  // the builder's scratch buffer of 32 768 characters
constexpr std::size_t kOfferTextLimit = 19;  // buffers of 20 characters

enum Operation { kInstall = 2, kUninstall = 6, kUpdateVps = 7, kUpdateProgram = 10 };

// A formatted line as the scratch buffer holds it: cut at 32 767 characters, kept to one line.
std::wstring Line(const std::wstring& text) { return stats::OneLine(text.substr(0, kLineLimit)); }

std::int32_t Build(std::uint32_t version) {
  return version == 0xFFFFFFFFu ? -1 : static_cast<std::int32_t>(PackedVersionBuild(version));
}

std::wstring CutOffer(const std::wstring& text) { return text.substr(0, kOfferTextLimit); }

struct OfferFacts {
  std::int32_t id = 0;
  std::wstring brand;
  std::int32_t reasons = 0;
  std::int32_t result = 0;
  std::int32_t install = 0;
};

bool OfferOf(const offering::ProductManager& manager, std::int32_t id, OfferFacts& out) {
  const std::shared_ptr<offering::Product> product = manager.GetProduct(id);
  if (!product || !(product->offered || product->try_offer)) return false;
  out.id = id;
  out.brand = product->GetBrandCode();
  out.reasons = product->check_ran ? product->reasons : 0;
  out.install = product->install_tried ? product->install_return : out.reasons;
  out.result = product->state;
  return true;
}

}  // namespace

void MervikProcess::AppendOfferLines(std::vector<std::wstring>& report) {
  if (!local_storage_ || !local_storage_->offer_manager) return;
  const offering::ProductManager& manager = *local_storage_->offer_manager;
  OfferFacts chrome, toolbar, other;
  const bool has_chrome = OfferOf(manager, 1, chrome);
  const bool has_toolbar = OfferOf(manager, 3, toolbar);
  std::wstring type = L"0", brand, reasons, result, install;
  if (has_chrome && has_toolbar) {
    type = fmt::format(L"{},{}", chrome.id, toolbar.id);
    brand = chrome.brand + L"," + toolbar.brand;
    reasons = fmt::format(L"{},{}", chrome.reasons, toolbar.reasons);
    result = fmt::format(L"{},{}", chrome.result, toolbar.result);
    install = fmt::format(L"{},{}", chrome.install, toolbar.install);
  } else if (const OfferFacts* one = has_chrome                   ? &chrome
                                     : has_toolbar                ? &toolbar
                                     : OfferOf(manager, 4, other) ? &other
                                                                  : nullptr) {
    type = std::to_wstring(one->id);
    brand = one->brand;
    reasons = std::to_wstring(one->reasons);
    result = std::to_wstring(one->result);
    install = std::to_wstring(one->install);
  }
  report.push_back(L"offerType=" + CutOffer(type));
  const std::pair<const wchar_t*, std::wstring*> texts[] = {
      {L"brandCode=", &brand}, {L"offerReasons=", &reasons}, {L"OfferResult=", &result}, {L"offerInstReturn=", &install}};
  for (const auto& [key, text] : texts) {
    if (!text->empty()) report.push_back(key + stats::OneLine(CutOffer(*text)));
  }
}

void MervikProcess::AppendRunLines(std::vector<std::wstring>& report, const std::wstring& stats_ini,
                                   const PartInfo& program) {
  const bool sfx = state_.IsSfxStart();
  const bool installed = state_.product_installed;
  const int operation = state_.operation;
  std::int32_t edition = sfx ? state_.edition : GetCurrentEdition();
  if (!sfx && edition == -1) edition = GetInstalledEdition();
  const SetupIni& ini = setup_state_.setup_ini;
  const PartRecord& record = sfx ? program.latest : program.installed;

  report.push_back(Line(L"product=" + (sfx ? state_.product_id : ini.product_id)));
  report.push_back(Line(L"version=" + FormatPackedVersion(record.version)));
  const int program_flag = operation == kUpdateProgram ? 1 : 0;
  report.push_back(fmt::format(L"part.program={},{},{},{}", Build(program.loaded_installed_version),
                               Build(record.version), program_flag, program_flag));
  if (const PartInfo* setup = pkg_engine_->GetPart(L"setup")) {
    const PartRecord& chosen = sfx ? setup->latest : setup->installed;
    report.push_back(fmt::format(L"part.setup={},{},{},{}", Build(setup->loaded_installed_version),
                                 Build(chosen.version), program_flag, program_flag));
  }
  if (const PartInfo* vps = pkg_engine_->GetPart(L"vps")) {
    const PartRecord& chosen = sfx ? vps->latest : vps->installed;
    const int flag = operation == kUpdateVps || operation == kUpdateProgram ? 1 : 0;
    report.push_back(fmt::format(L"part.vps={},{},{},{}", static_cast<std::int32_t>(vps->loaded_installed_version),
                                 static_cast<std::int32_t>(chosen.version), flag, flag));
  }

  // The one-shot markers: set by the first report after an installation from a self-extracting installer.
  const bool first = sfx && program.loaded_installed_version == 0xFFFFFFFFu;
  if (first && installed) ini::write_int64(stats_ini, L"Common", L"FirstInstall", 1);
  if (ini::read_int(stats_ini, L"Common", L"FirstInstall", first ? 1 : 0) == 1) report.push_back(L"firstInstall=1");
  if (sfx && installed) ini::write_int64(stats_ini, L"Common", L"OfferEvent", 1);
  offer_event_ = ini::read_int(stats_ini, L"Common", L"OfferEvent", sfx ? 1 : 0);
  if (offer_event_ == 2 && !sfx && local_storage_ && local_storage_->offer_manager) {
    local_storage_->offer_manager->LoadFromDirectory(local_storage_->GetSetupFolder());
  }
  if (offer_event_ >= 0) report.push_back(fmt::format(L"OfferEvent={}", offer_event_));
  std::int32_t online_default = -1;
  if (sfx) {
    online_default = state_.IsOnlineInstaller() ? 1 : 0;
    if (installed) ini::write_int64(stats_ini, L"Common", L"OnlineInstaller_status", online_default);
  }
  const std::int32_t online = ini::read_int(stats_ini, L"Common", L"OnlineInstaller_status", online_default);
  if (online >= 0) report.push_back(fmt::format(L"OnlineInstaller_status={}", online));
  if (operation == kUninstall && error_code_ == 0) report.push_back(L"Uninstall=1");
  if (operation == kUninstall && error_code_ == kCannotContinue) report.push_back(L"Uninstall2=1");

  if (edition != -1) report.push_back(fmt::format(L"edition={}", edition));
  if (!state_.cookie.empty()) report.push_back(Line(L"cookie=" + state_.cookie));
  if (!state_.build_id.empty()) report.push_back(Line(L"buildId=" + state_.build_id));
  if (!ini.guid.empty()) report.push_back(Line(L"guid=" + ini.guid));
  if (local_storage_) {
    report.push_back(fmt::format(L"lang={:04X}", local_storage_->language));
    if (operation == kInstall && (local_storage_->express_install == 0 || local_storage_->express_install == 1)) {
      report.push_back(local_storage_->express_install == 0 ? L"install_type=custom" : L"install_type=express");
    }
  }
  report.push_back(fmt::format(L"passive_mode={}", ini.IsGroupInstalled(L"qis_gen_passivemode") ? 1 : 0));
  const std::wstring servers_def = state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"servers.def");
  report.push_back(Line(L"repo_id=" + ini::read_string(servers_def, L"servers", L"RepoId", L"")));
  report.push_back(fmt::format(L"status={:08x}", error_code_));

  if (download_wrapper_) {
    const downloader::DldWrapper::Statistics& c = download_wrapper_->statistics;
    report.push_back(fmt::format(L"bytesOK={}", c.bytesOK));
    report.push_back(fmt::format(L"tspanOK={}", c.tspanOK / 1000));
    report.push_back(fmt::format(L"bytes={}", c.bytes));
    report.push_back(fmt::format(L"tspan={}", c.tspan / 1000));
    report.push_back(fmt::format(L"UpdatingTime={}", (c.updateEnd - c.updateStart) / 1000));
  }
  struct Setting {
    const wchar_t* key;
    const wchar_t* path;
    std::int32_t fallback;
  };
  static constexpr Setting kSettings[] = {
      {L"community", L"pxcfg://settings/Common/PropertyCommunity", 1},
      {L"gui_opened", L"pxcfg://settings/UiStats/GuiOpened", 0},
      {L"gui_settings_opened", L"pxcfg://settings/UiStats/SettingsOpened", 0},
      {L"gui_settings_altered", L"pxcfg://settings/UiStats/SettingsAltered", 0},
      {L"on_demand_scan_invoked", L"pxcfg://settings/UiStats/OndemandScanInvoked", 0},
      {L"custom_scan_created", L"pxcfg://settings/UiStats/CustomScanCreated", 0},
      {L"boot_time_scan_offered", L"pxcfg://settings/UiStats/BootTimeScanOffered", 0},
      {L"boot_time_scan_accepted", L"pxcfg://settings/UiStats/BootTimeScanAccepted", 0},
      {L"help_opened", L"pxcfg://settings/UiStats/HelpOpened", 0},
      {L"silent", L"pxcfg://settings/Common/PropertySilent", 0},
  };
  for (const Setting& setting : kSettings) {
    report.push_back(fmt::format(L"{}={}", setting.key, ReadInt32Setting(setting.path).value_or(setting.fallback)));
  }
  if (const auto account = ReadStringSetting(L"pxcfg://settings/Common/AccountUID"); account && !account->empty()) {
    report.push_back(Line(L"account_uid=" + *account));
  }
  std::wstring config_name;
  try {
    if (const auto corvil = CorvilDownloader::Create(state_, local_storage_.get(),
                                                     download_wrapper_ ? &download_wrapper_->proxySettings : nullptr)) {
      corvil->GetConfigName(config_name);
    }
  } catch (const std::exception&) {
    config_name.clear();  // unknown
  }
  report.push_back(Line(L"CorvilConfigName=" + config_name));
  AppendOfferLines(report);
}

std::int32_t MervikProcess::BuildStatisticsReport(std::vector<std::wstring>& report) {
  report.clear();
  const PartInfo* program = pkg_engine_ ? pkg_engine_->GetPart(L"program") : nullptr;
  if (!program) return 2;
  const std::wstring stats_ini = state_.mSymbols.ExpandPath(L"%SETUPPATH%", L"Stats.ini");

  report.push_back(L"statver=2.20");
  if (const auto migration = ReadStringSetting(L"pxcfg://settings/Vantu/Migration"); migration && !migration->empty()) {
    Json::Value parsed;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::string text = platform::to_utf8(*migration);
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) && parsed.isObject() &&
        parsed["cohort_id"].isString()) {
      report.push_back(Line(L"migrid=" + platform::from_utf8(parsed["cohort_id"].asString())));
    }
  }
  const stats::NetworkIdentity network = stats::ReadNetworkIdentity();
  if (!network.name.empty()) report.push_back(Line(L"lan_addr=" + network.name));
  if (!network.address.empty()) report.push_back(L"lan_ip=" + network.address);
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  const int mode = state_.start_mode;
  if (mode != 14 && mode != 15 && state_.operation != kUninstall && !wow64 && rpc_transport_) {
    try {
      const std::string target = platform::to_utf8(GetServiceInstanceName(*rpc_transport_).name);
      const Json::Value answer = event_routing::RequestJson(event_routing::MakeTargetPath(target, "plx::ServiceMainStatus"));
      const Json::Value& color = answer["color"];
      report.push_back(fmt::format(L"gsMainStatus={}", color.isInt() ? color.asInt() : 3));
    } catch (const std::exception&) {
      log::Warning(kSite, "Reading ServiceMainStatus binding failed");
    }
  }
  AppendRunLines(report, stats_ini, *program);
  stats::AppendMachineFacts(report, {state_.mSymbols.ExpandPath(L"%HXBROPATH%")});

  const std::wstring kcc = state_.mSymbols.ExpandPath(L"%RWPATH%", L"var\\kcc.cfg");
  if (state_.managed && files::file_exists(kcc)) {
    const std::wstring client = ini::read_string(kcc, L"kc", L"client_id", L"");
    if (!client.empty()) report.push_back(Line(L"QbsClientId=" + client));
  }
  if (download_wrapper_ && download_wrapper_->statistics.lastFailedUrl) {
    const downloader::DldWrapper::Statistics& c = download_wrapper_->statistics;
    report.push_back(Line(L"LastErroneousUrl=" + c.lastFailedUrl->url));
    // A name that never resolved has no address: an empty text.
    const downloader::IpAddress& address = c.lastFailedUrl->address;
    report.push_back(L"LastErroneousIp=" + (address.valid() ? net::IpAddressToText(address.bytes()) : L""));
    report.push_back(fmt::format(L"LastErroneousHttpStatus={}", c.lastHttpStatus));
    report.push_back(fmt::format(L"LastErroneousExpectedSize={}", c.lastSize));
    report.push_back(fmt::format(L"LastErroneousDownloadedSize={}", c.lastTransferred));
    report.push_back(fmt::format(L"LastErroneousErrorCode={}", c.lastError));
  }
  ini::ini_file file;
  if (file.load(stats_ini)) {
    for (const auto& [key, value] : file.find_section(L"iXUS").keys()) report.push_back(Line(key + L"=" + value));
  }
  return 0;
}

}  // namespace plx::mervik
