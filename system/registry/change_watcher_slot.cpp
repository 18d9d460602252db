#include "system/registry/change_watcher_slot.h"

#include <utility>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/objects/objects.h"
#include "tasks/processor/tasks/wait_task.h"
#include "tasks/threading/durations.h"

namespace plx::registry {
namespace {

using shutdown_query = BOOLEAN(NTAPI*)();

shutdown_query find_shutdown_query() noexcept {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll) return nullptr;
  return reinterpret_cast<shutdown_query>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
}

// Looked up once, when the library loads; a system without it is never shutting down.
const shutdown_query dll_shutdown_in_progress = find_shutdown_query();

bool process_ending() noexcept { return dll_shutdown_in_progress && dll_shutdown_in_progress() != FALSE; }

std::atomic<std::uint64_t> next_slot_id{1};

}  // namespace

registry_change_watcher::notification_slot::notification_slot(HKEY parent, const std::wstring& path,
                                                                signalled on_signal)
    : id_(next_slot_id.fetch_add(1)), key_(open_subkey(parent, path)), on_signal_(std::move(on_signal)) {
  event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!event_) throw plx::exceptions::error(static_cast<int>(GetLastError()), "Call to CreateEvent failed");
}

registry_change_watcher::notification_slot::~notification_slot() {
  if (!process_ending()) disarm();
  if (event_) CloseHandle(event_);
}

void registry_change_watcher::notification_slot::disarm() noexcept {
  HANDLE wait = std::exchange(wait_, nullptr);
  // Waits for a callback in progress, so that none reaches the watcher after the slot is gone.
  if (wait) tasklib::detail::unregister_wait(wait, INVALID_HANDLE_VALUE);
}

void registry_change_watcher::notification_slot::arm(DWORD filter) {
  // A spent wait (or one still pending, when a slot is armed again early) gives way to a fresh one.
  disarm();
  key_vessel::notify_change(key_.get(), false, filter, event_, false);
  HANDLE wait = nullptr;
  try {
    wait = tasklib::GetTasksModule()->register_wait_for_single_object(event_, this, threading::infinite,
                                                                       WT_EXECUTEONLYONCE);
  } catch (const plx::exceptions::error& e) {
    throw exceptions::registry_error(static_cast<LONG>(e.code()),
                                     error_context{L"Call to CreateThreadpoolWait failed", nullptr, {}});
  }
  tasklib::detail::ValidRegCallbackHandles::add(wait);
  wait_ = wait;
}

std::shared_ptr<tasklib::task_ifc> registry_change_watcher::notification_slot::complete(bool timed_out) {
  if (!timed_out) on_signal_(id_);
  return nullptr;
}

}  // namespace plx::registry
