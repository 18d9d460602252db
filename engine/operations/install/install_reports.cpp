// The installation's reports: its start and end to telemetry and statistics, the analytics of a user's
// installation, the attribution values of the engine-support program of the definitions folder, and the
// psh text and page ids the setup was started with. None changes the installation's result.
#include <exception>
#include <string>
#include <vector>

#include "base/helpers/string_helpers.h"
#include "base/ini/ini_file.h"
#include "base/log/front_end.h"
#include "engine/operations/operation_helpers.h"
#include "engine/operations/process_helpers.h"
#include "engine/operations/install/tracking_binding.h"
#include "engine/process/mervik_process.h"
#include "framework/exceptions/exceptions.h"
#include "offers/ga_installation.h"
#include "offers/local_storage.h"
#include "packages/formats/packed_version.h"
#include "platform/base/wide.h"
#include "products/identity/this_product.h"
#include "script/actions/programs/program_actions.h"
#include "script/command_line/command_line.h"
#include "settings/error_texts/error_texts.h"
#include "telemetry/installer/events/installer_events.h"
#include "telemetry/stats/mervik_stats.h"
#include "telemetry/webanalytics/ga4.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);
const log::LogSite kStatsSite("stats", "0E7A5C31", __LINE__);

void SendToManager(const LocalStorage* store, const std::shared_ptr<event_manager::IEvent>& event) {
  if (store && event) store->SendEvent(event);
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
  const std::string other(b);
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(other[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void MervikProcess::CollectStatisticsIdentity() {
  if (!statistics_) return;
  StatisticsIdentity identity;
  identity.edition = state_.IsSfxStart() ? state_.edition : GetCurrentEdition();
  if (!state_.IsSfxStart() && identity.edition == -1) identity.edition = GetInstalledEdition();
  identity.next_edition = setup_state_.setup_ini.new_edition;
  identity.guid = setup_state_.setup_ini.guid;
  identity.operation = state_.operation;
  identity.stat_session = state_.analytics_client_id;
  identity.cookie = state_.cookie;
  statistics_->CollectIdentity(identity);
}

void MervikProcess::StartStatisticsEvents(const char* event) {
  if (!statistics_) return;
  try {
    CollectStatisticsIdentity();
    statistics_->ChooseEventServer(platform::from_utf8(event));
  } catch (const exceptions::detail::base& e) {
    // Statistics reports never stop the operation.
    log::Warning(kStatsSite, "Statistics event '{}' not sent with error 0x{:08X} ({})!", event,
                 static_cast<std::uint32_t>(e.code()), e.what());
  }
}

void MervikProcess::ReportInstallationStart() {
  SendOperationEvent(telemetry_.get(), 70, 3, BuildSessionInfo());
  StartStatisticsEvents("install_progress_start");
}

void MervikProcess::QueryAttributionValues() {
  const std::wstring program = state_.mSymbols.ExpandPath(L"%VPSPATH%", L"dedera.exe");
  const std::wstring answers = state_.mSymbols.ExpandPath(L"%VPSPATH%", L"dedera.ini");
  CommandLine command_line;
  if (branding::GetThisBrand() == branding::Brand::xal) command_line.GetOrAdd(L"xal");
  for (const wchar_t* option : {L"get_latest_ga_client_id", L"get_latest_landingpageid_cookie",
                                L"get_latest_pagedownloadid_cookie", L"get_latest_trpar"}) {
    command_line.GetOrAdd(option);
  }
  const auto action = repository::MakeRunProgramAction(program, command_line.ToString(false), {}, L"");
  if (!action) {
    log::Error(kSite, "InstallVps: unable to create the RunProgram action!");
    return;
  }
  const std::int32_t result = action->Execute(state_);

  ini::ini_file file;
  if (!file.load(answers)) {
    log::Error(kSite, L"Call to '{}' has failed with code {}", program, FormatErrorCode(result));
    return;
  }
  struct Answer {
    const wchar_t* section;
    const char* option;
    const char* line;
  };
  static constexpr Answer kAnswers[] = {
      {L"Option0", "get_latest_ga_client_id", "The latest GA client ID is '{}'"},
      {L"Option1", "get_latest_landingpageid_cookie", "The latest pglpid is '{}'"},
      {L"Option2", "get_latest_pagedownloadid_cookie", "The latest pgdwlid is '{}'"},
      {L"Option3", "get_latest_trpar", "The latest __trPar is '{}'"},
  };
  SetupIni& ini = setup_state_.setup_ini;
  for (std::size_t index = 0; index < std::size(kAnswers); ++index) {
    const Answer& answer = kAnswers[index];
    if (!file.HasSection(answer.section)) {
      log::Warning(kSite, "{} section does not exist in dedera.ini for /{} option",
                   platform::to_utf8(answer.section), answer.option);
      continue;
    }
    const std::wstring value = file.find_section(answer.section).get_string(L"ResultString", L"");
    switch (index) {
      case 0:
        if (local_storage_) local_storage_->ga_client_id = value;
        ini.SetGaCid(value);
        break;
      case 1:
        ini.SetPglpid(value);
        break;
      case 2:
        ini.SetPgdwlid(value);
        break;
      default:
        if (local_storage_) local_storage_->tr_par = value;
        break;
    }
    log::Info(kSite, "{}", fmt::format(fmt::runtime(answer.line), platform::to_utf8(value)));
  }
}

void MervikProcess::SendUserInstallEvent() {
  if (!local_storage_) return;
  const LocalStorage& store = *local_storage_;
  const std::wstring& cookie =
      state_.command_line.HasOption(L"cookie") ? state_.command_line.GetValue(L"cookie") : store.cookie;
  // The program part just installed; the store keeps the version the run started with.
  std::uint32_t version = store.current_program_version;
  if (const auto part = setup_state_.setup_ini.parts.find(L"program");
      part != setup_state_.setup_ini.parts.end() && part->second.current.version != 0 &&
      part->second.current.version != -1) {
    version = static_cast<std::uint32_t>(part->second.current.version);
  }
  try {
    // Returns once every send has succeeded or given up.
    Ga4 sender(store.edition, platform::to_utf8(FormatPackedVersion(version)), store.debug, GetMidexHex(),
               store.tr_par, cookie);
    if (!sender.HasClientId() && !store.ga_client_id.empty()) {
      sender.SetClientId(platform::to_utf8(store.ga_client_id));
    }
    sender.SendEvent(L"user_install_products");
  } catch (const std::exception& e) {
    // Only a send thread that cannot start gets here; the report never changes the installation's result.
    log::Error(kSite, e, "Unable to send the user install event.");
  }
}

void MervikProcess::ReportInstallationEnd(std::uint32_t error_code) {
  // With a GUI its install flow sends the analytics itself.
  if (error_code == 0 && !state_.HasGui() && local_storage_) {
    LocalStorage& store = *local_storage_;
    const bool has_manager = store.GetEventManager() != nullptr;
    // The result page's page view, then its installation event.
    if (has_manager) SendToManager(&store, CreateGaInstallationHit(kGaPageResult, store));
    if (!store.result_failed && has_manager) SendToManager(&store, CreateGaInstallationEvent(kGaPageResult, store));
  }
  SendOperationEvent(telemetry_.get(), 70, 4, ReportSessionStatistics());
}

void MervikProcess::SendAttributionStatistics() {
  if (!state_.psh.empty()) {
    try {
      const std::string psh = platform::to_utf8(state_.psh);
      std::vector<std::string> pieces = strings::Split(true, psh, ";");
      if (pieces.size() < 2) pieces.emplace_back("irs");
      if (EqualsIgnoringAsciiCase(pieces[1], "irs")) {
        const auto module = LoadIronSourceModule();
        module->SetPsh(pieces[0]);
        log::Info(kSite, "Sending psh statistics to '{}'...", pieces[1]);
        module->SendInstallEvent();
      }
      log::Info(kSite, "Sending psh statistics to Tolbin...");
      SendToManager(local_storage_.get(), antivirus::events::MakePshDataEvent(psh));
    } catch (const std::exception& e) {
      log::Error(kSite, e, "Unable to send psh statistics.");
    }
  }
  try {
    const std::string page_download = platform::to_utf8(setup_state_.setup_ini.page_download_id);
    const std::string landing_page = platform::to_utf8(setup_state_.setup_ini.landing_page_id);
    if (!page_download.empty() || !landing_page.empty()) {
      log::Info(kSite, "Sending pgdlwid/pglpid statistics...");
      SendToManager(local_storage_.get(), antivirus::events::MakePgdwlidEvent(page_download, landing_page));
    }
  } catch (const std::exception& e) {
    log::Error(kSite, e, "Unable to send pgdlwid/pglpid statistics.");
  }
  if (local_storage_) {
    if (const auto& holder = local_storage_->GetEventManager()) {
      if (const auto& manager = holder->GetEventManager()) manager->Flush();
    }
  }
}

}  // namespace plx::mervik
