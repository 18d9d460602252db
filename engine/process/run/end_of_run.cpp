// The end of a run under the single-instance lock: saves, then tells the product what happened.
#include "engine/process/run/end_of_run.h"

#include <ctime>
#include <exception>

#include "base/files/folders/folders.h"
#include "base/files/paths/path_names.h"
#include "base/ini/ini_section.h"
#include "base/log/front_end.h"
#include "engine/operations/held_connector.h"
#include "engine/process/endpoints/instance_names.h"
#include "engine/process/mervik_process.h"
#include "framework/serialization/json/json_data.h"
#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "services/connector/dorad_connector.h"
#include "system/processes/processes.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "3F0B9D57", __LINE__);

constexpr std::uint32_t kCancelledOrRefused = 0xA003;
constexpr std::int64_t kRecentStart = 30;
constexpr char kProgramUpdated[] = "plx.mervik.program_updated";

bool IsClearMode(int start_mode) { return start_mode == 14 || start_mode == 15; }
bool IsProgramOperation(int operation) { return operation == 10 || operation == 3 || operation == 5; }

}  // namespace

std::int64_t UnixSeconds(const FILETIME& time) {
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<std::int64_t>(ticks / 10'000'000) - 11'644'473'600;
}

bool StartedRecentlyBy(DWORD process_id, const std::wstring& service_image, std::int64_t now) {
  try {
    const systools::process_handle process = systools::OpenProcessHandle(process_id, PROCESS_QUERY_INFORMATION);
    const std::wstring parent = systools::GetProcessImageName(systools::GetParentProcessId(process.get()));
    if (!ini::same_name(parent, service_image)) return false;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) return false;
    return now - UnixSeconds(created) <= kRecentStart;
  } catch (const exceptions::detail::base&) {
    return false;
  }
}

bool MervikProcess::StartedRecentlyByService() {
  return StartedRecentlyBy(GetCurrentProcessId(), branding::GetThisServiceExeName(),
                           static_cast<std::int64_t>(std::time(nullptr)));
}

void MervikProcess::NotifyProductUi(std::uint32_t code, std::uint32_t editions) {
  // The run's connector is released by now: one of level 1 only starts the blocker.
  services::DoradConnector* connector = services::DoradConnector::Create(
      state_.mSymbols.ExpandPath(L"%ROPATH%"), state_.mSymbols.ExpandPath(L"%RWPATH%"), 1);
  if (!connector) return;
  connector->RefreshUi(static_cast<int>(code), editions);
  services::DoradConnector::Release();
}

void MervikProcess::SetRpcTransport(std::shared_ptr<event_routing::rpc::IModule> transport,
                                    std::shared_ptr<event_routing::rpc::IRpcEndpoint> primary) {
  rpc_transport_ = std::move(transport);
  primary_endpoint_ = std::move(primary);
}

void MervikProcess::SendProgramUpdated() {
  if (!rpc_transport_ || !primary_endpoint_) {
    log::Debug(kSite, "EndOfRun: no event-routing endpoint, the program-updated event is not sent.");
    return;
  }
  event_routing::rpc::IRpcEndpoint& endpoint = *primary_endpoint_;
  try {
    serialization::EnsureJsonDataTypeRegistered();
    endpoint.BroadcastEvent(GetServiceInstanceName(*rpc_transport_), 0, kProgramUpdated,
                            serialization::impl::JsonDataFromJson(operation_summary_), {});
  } catch (const exceptions::detail::base& e) {
    log::Debug(kSite, "EndOfRun: the service was not told of the update: {}", e.what());
  }
  try {
    endpoint.BroadcastEvent(GetToolServiceInstanceName(*rpc_transport_), 0, kProgramUpdated, nullptr, {});
  } catch (const exceptions::detail::base& e) {
    log::Debug(kSite, "EndOfRun: the tool service was not told of the update: {}", e.what());
  }
  try {
    const event_routing::rpc::endpoint_descr ui = GetUiInstanceName(*rpc_transport_);
    for (const systools::plx_PROCESSENTRY32& process :
         systools::EnumerateProcessesWithDetails(branding::GetThisUiExeName())) {
      try {
        if (!systools::IsParentImageDifferent(process.process_id)) continue;
        DWORD session = 0;
        if (!ProcessIdToSessionId(process.process_id, &session)) continue;
        endpoint.BroadcastEvent(ui, session, kProgramUpdated, nullptr, {});
      } catch (const exceptions::detail::base& e) {
        log::Debug(kSite, "EndOfRun: UI process {} was not told of the update: {}", process.process_id, e.what());
      }
    }
  } catch (const exceptions::detail::base& e) {
    log::Debug(kSite, "EndOfRun: the UI processes were not told of the update: {}", e.what());
  }
}

std::uint32_t MervikProcess::EndOfRun(std::uint32_t result) {
  const std::wstring setup_folder = state_.mSymbols.ExpandPath(L"%SETUPPATH%");
  state_.SaveState(setup_folder.c_str());
  if (state_.product_installed) {
    try {
      state_.usn_cache.Save(setup_folder);
    } catch (const exceptions::detail::base&) {
      // A lost cache only costs the next run a full scan.
    }
  }
  const int mode = state_.GetStartMode();
  if (result == kCancelledOrRefused || (mode >= 8 && mode <= 11)) return result;

  if (state_.product_installed) {
    // What the offers of an installing run came to, for the next run and the statistics report.
    LocalStorage* offers_storage = local_storage();
    if (result == 0 && offers_storage && offers_storage->offer_manager &&
        (state_.IsSfxStart() || state_.GetOperation() == 18 || mode == 16) &&
        !offers_storage->offer_manager->SaveToDirectory(setup_folder)) {
      log::Warning(kSite, "EndOfRun: Offers.ini could not be written ({}).", GetLastError());
    }
    SaveProductState(result != 0);
  } else if (result != 0 || state_.GetOperation() == 6) {
    SaveProductState(true);
  }

  LocalStorage* storage = local_storage();
  const bool restart_asked = state_.IsRebootNeeded() && storage && storage->restart_allowed;
  // An installer over an installed product, or a program operation.
  const bool installer_over_product =
      state_.installed_at_start && state_.IsSfxStart() && !IsClearMode(mode);
  const bool program_operation = IsProgramOperation(state_.GetOperation());
  const bool succeeded = result == 0 && !restart_asked;
  const bool program_updated =
      succeeded && (installer_over_product || (program_operation && !StartedRecentlyByService()));
  const bool task_report = state_.product_installed && state_.session_id != 0 && !result_text_.empty();

  if (program_updated || task_report) {
    HeldConnector connector(services::DoradConnector::Create(state_.mSymbols.ExpandPath(L"%ROPATH%"),
                                                             state_.mSymbols.ExpandPath(L"%RWPATH%"),
                                                             program_updated ? 3 : 2),
                            storage ? storage->progress : progress_.get(), task_report);
    if (program_updated) SendProgramUpdated();
    if (connector) {
      if (program_updated) {
        connector->RefreshGlobalState();
        // The updated program may read other options: the configuration is refreshed as by operation 21,
        // whatever the outcome.
        FetchRemoteConfiguration();
      }
      if (task_report) {
        connector->SetCurrentTask(state_.session_id, 0, 0);
        connector->ReportTaskFinished(result_text_);
      }
    }
  }

  if (succeeded && (installer_over_product || program_operation)) {
    const std::uint32_t current = static_cast<std::uint32_t>(GetCurrentEdition());
    const std::uint32_t at_start = static_cast<std::uint32_t>(state_.edition_at_start);
    std::uint32_t code = 0;
    if (state_.GetOperation() == 3) {
      code = current == at_start ? 2 : 0;
    } else if (!state_.IsSfxStart()) {
      code = state_.session_id == 0 ? 1 : 0;
    }
    NotifyProductUi(code, (current & 0xFF) * 256 + (at_start & 0xFF));
  }
  return result;
}

}  // namespace plx::mervik
