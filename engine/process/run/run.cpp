// The setup run from the command line to the queued programs, and its refusal when the process may not act
// (see MervikProcess::Run).
#include <memory>
#include <string>

#include "base/log/front_end.h"
#include "base/root/queries/process_queries.h"
#include "base/root/queries/self_protection.h"
#include "engine/gui/gui_wizard.h"
#include "engine/operations/held_connector.h"
#include "engine/process/endpoints/event_routing.h"
#include "engine/process/mervik_process.h"
#include "engine/process/run/registry_views.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "routing/rpc/generic_event_sender.h"
#include "services/connector/dorad_connector.h"
#include "system/shell/launch_queue.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("mervik", "9A4E6C13", __LINE__);

constexpr std::uint32_t kInitFailed = 8;
constexpr std::uint32_t kNotTrusted = 5;
constexpr std::uint32_t kNotAdministrator = 740;
constexpr std::uint32_t kAlreadyRunning = 0xA004;

// The message boxes of a refusal: caption and text string ids.
constexpr std::uint32_t kRunningCaption = 10078, kRunningText = 10079;
constexpr std::uint32_t kAdminCaption = 10083, kAdminText = 10084;
constexpr std::uint32_t kTrustCaption = 10092, kTrustText = 10093;
constexpr unsigned kErrorBox = MB_OK | MB_ICONERROR;

bool IsClearStart(int start_mode) { return start_mode == 14 || start_mode == 15; }

// The run state's wait option as a wait time: absent none, without a value no limit.
DWORD LockWaitTime(int wait_time) {
  if (wait_time < 0) return INFINITE;
  return static_cast<DWORD>(wait_time);
}

}  // namespace

std::uint32_t MervikProcess::Run(HMODULE module, const wchar_t* command_line) {
  module_ = module;
  System::LaunchQueue launch_queue;
  launch_queue_ = &launch_queue;
  const std::wstring text = command_line ? command_line : L"";
  state_.ParseCommandLine(text);

  LogSystemInfo(text);
  PrepareLogFiles();

  std::uint32_t result = Init();
  const bool admin = root::IsUserAdmin();
  const bool trusted = root::GetSelfProtectionTrust(GetCurrentProcessId()) == 1;
  OpenEndpoints();

  if (result != 0) {
    log::Fatal(kSite, "Init function has failed. Mervik cannot continue.");
    result = kInitFailed;
  } else if (admin && (trusted || IsClearStart(state_.start_mode)) &&
             state_.secure_mutex.Take(LockWaitTime(state_.wait_time))) {
    result = RunLocked();
    state_.secure_mutex.Release();
  } else {
    result = Refuse(admin, trusted);
  }

  Shutdown();
  DWORD exit_code = result;
  launch_queue.Run(&exit_code);
  launch_queue_ = nullptr;
  return exit_code;
}

void MervikProcess::OpenEndpoints() {
  try {
    endpoints_ = std::make_shared<::EventRouting>();
    SetRpcTransport(event_routing::rpc::RpcModuleInterface().Acquire(), event_routing::rpc::GetPrimaryEndpoint());
  } catch (const exceptions::detail::base& e) {
    // The run goes on unreachable: the product's other processes cannot ask it anything.
    log::Error(kSite, "The event-routing endpoints could not be opened: {}", e.what());
  }
}

std::uint32_t MervikProcess::RunLocked() {
  // Only the run that holds the lock may rewrite the company's key of an online installer's start.
  if (state_.start_mode != 10 && state_.start_mode != 11 && state_.IsOnlineInstaller()) LinkCompanyRegistryViews();
  const std::optional<std::uint32_t> refused = PrepareOperation();
  std::uint32_t result;
  if (refused) {
    // A gate's end still removes the self-extracting copies and lets the GUI host go.
    EndDispatch();
    result = *refused;
  } else {
    result = DispatchOperation();
  }
  return EndOfRun(result);
}

std::uint32_t MervikProcess::Refuse(bool admin, bool trusted) {
  state_.product_installed = DetectInstalledDorad(false);
  std::uint32_t result;
  if (admin && trusted) {
    log::Warning(kSite, "Setup is already running. Exiting ...");
    result = kAlreadyRunning;
  } else if (admin) {
    log::Fatal(kSite, "No process trust. Exiting ...");
    result = kNotTrusted;
  } else {
    log::Warning(kSite, "No administrator. Exiting ...");
    result = kNotAdministrator;
    if (!trusted) {
      log::Fatal(kSite, "No process trust. Exiting ...");
      result = kNotTrusted;
    }
  }

  const bool gui = state_.HasGui();
  if (!gui && state_.session_id == 0) return result;

  auto storage = std::make_unique<LocalStorage>();
  GuiWizard* host = GuiWizard::Acquire(module_, storage.get());
  if (state_.session_id != 0) {
    HeldConnector connector(services::DoradConnector::Create(state_.mSymbols.ExpandPath(L"%ROPATH%"),
                                                             state_.mSymbols.ExpandPath(L"%RWPATH%"), 2),
                            progress_.get(), true);
    if (connector) {
      const std::wstring table = BuildComponentsTable(static_cast<int>(result));
      connector->SetCurrentTask(state_.session_id, 1, 1);
      connector->ReportTaskFinished(table);
    }
  }
  if (gui && host) {
    host->StartGui();
    if (admin && trusted) {
      host->MessageBoxById(kRunningText, kRunningCaption, kErrorBox, 0, 0);
    } else if (admin) {
      host->MessageBoxById(kTrustText, kTrustCaption, kErrorBox, 0, 0);
    } else {
      host->MessageBoxById(kAdminText, kAdminCaption, kErrorBox, 0, 0);
      if (!trusted) host->MessageBoxById(kTrustText, kTrustCaption, kErrorBox, 0, 0);
    }
    host->StopGui();
  }
  if (host) GuiWizard::Release();
  return result;
}

}  // namespace plx::mervik
