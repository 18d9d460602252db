#include "guard/crashguard/watcher/watcher_controller.h"

#include <exception>

#include "base/lifetime/exit_actions.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "guard/crashguard/crash_module_identity.h"
#include "guard/crashguard/watcher/image_options.h"
#include "guard/crashguard/watcher/watcher_round.h"
#include "platform/windows.h"
#include "system/processes/security/privileges.h"

namespace plx::crashguard::detail {

namespace {

log::LogSite Site(int line) { return CrashSite("69A2F3B8", line); }

constexpr DWORD kRoundMs = 30000;
constexpr unsigned kExitLongevity = 301001;

std::wstring ImagePath() {
  wchar_t path[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH + 1;
  return QueryFullProcessImageNameW(GetCurrentProcess(), 0, path, &size) ? std::wstring(path, size) : std::wstring();
}

}  // namespace

ProcessWatcherController::ProcessWatcherController(ICrashGuardModule* owner)
    : owner_(owner), stop_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

ProcessWatcherController::~ProcessWatcherController() {
  if (thread_) CloseHandle(thread_);
  if (stop_event_) CloseHandle(stop_event_);
}

bool ProcessWatcherController::Running() const {
  std::lock_guard<std::mutex> g(thread_lock_);
  return thread_ && WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT;
}

void ProcessWatcherController::Begin(std::uint32_t flags, DWORD gui_thread_id) {
  flags_ = flags;
  gui_thread_id_ = gui_thread_id;
  inside_product_service_ = GetProcAddress(GetModuleHandleW(nullptr), "IsRunningInsideDoradService") != nullptr;
  if (Running()) throw exceptions::error(4317, "Already running");
  if (!owner_) throw exceptions::error(ERROR_INVALID_PARAMETER, "No crash guard module to dump through");
  std::lock_guard<std::mutex> g(thread_lock_);
  if (thread_) CloseHandle(thread_);
  ResetEvent(stop_event_);
  auto* self = new std::shared_ptr<ProcessWatcherController>(shared_from_this());
  thread_ = CreateThread(nullptr, 0, &ThreadMain, self, 0, nullptr);
  if (!thread_) {
    const DWORD error = GetLastError();
    delete self;
    throw exceptions::error(static_cast<int>(error), "Failed to start the process watcher thread");
  }
  std::weak_ptr<ProcessWatcherController> weak = shared_from_this();
  lifetime::impl::at_exit_actions::register_action(lifetime::create_at_exit_action_node(kExitLongevity, [weak] {
    if (auto controller = weak.lock()) controller->Stop();
  }));
}

void ProcessWatcherController::SignalStop() { SetEvent(stop_event_); }

void ProcessWatcherController::Stop() {
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> g(thread_lock_);
    thread = thread_;
  }
  if (!thread) return;
  SetEvent(stop_event_);
  if (GetCurrentThreadId() != GetThreadId(thread)) WaitForSingleObject(thread, INFINITE);
}

DWORD WINAPI ProcessWatcherController::ThreadMain(LPVOID context) {
  std::shared_ptr<ProcessWatcherController> self = std::move(*static_cast<std::shared_ptr<ProcessWatcherController>*>(context));
  delete static_cast<std::shared_ptr<ProcessWatcherController>*>(context);
  try {
    self->Run();
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "The process watcher ended: {}", e.what());
  }
  return 0;
}

void ProcessWatcherController::Run() {
  const std::wstring image = ImagePath();
  const wchar_t drive = image.size() > 1 && image[1] == L':' ? image[0] : L'C';
  std::unique_ptr<IWatcherProbe> probe = probe_factory_ ? probe_factory_() : MakeMachineProbe(drive);
  IWatcherProbe& watched = *probe;
  WatcherRound round(*owner_, std::move(probe), tracker_, flags_, gui_thread_id_, inside_product_service_);
  log::Notice(Site(__LINE__), "Process monitoring installed.");
  std::unique_ptr<systools::ThreadPrivileges> privileges;
  try {
    privileges = std::make_unique<systools::ThreadPrivileges>(true, L"SeDebugPrivilege");
  } catch (const std::exception& e) {
    log::Warning(Site(__LINE__), "The process watcher runs without the debug privilege: {}", e.what());
  }
  CleanUpImageOptions(ImageOptionsKey(image));
  for (;;) {
    round.Run();
    if (WaitForSingleObject(stop_event_, kRoundMs) != WAIT_TIMEOUT) break;
  }
  watched.PumpMessages();
  privileges.reset();
}

}  // namespace plx::crashguard::detail
