// The full-screen check of the toasters, on the caller or queued on the task library's processor.
#include "ui/common/fullscreen_detector.h"

#include "system/shell/full_screen.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/processor/tasks_module.h"

namespace plx::common_ui {

FullscreenAsynDetector::FullscreenAsynDetector(DWORD owner_thread, std::int32_t synchronous)
    : owner_thread_(owner_thread), synchronous_(synchronous) {}

void FullscreenAsynDetector::CheckNow() {
  QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
  bool full_screen = false;
  if (SUCCEEDED(SHQueryUserNotificationState(&state)) &&
      (state == QUNS_BUSY || state == QUNS_RUNNING_D3D_FULL_SCREEN || state == QUNS_PRESENTATION_MODE ||
       state == QUNS_APP)) {
    full_screen = true;
  } else {
    full_screen = plx::systools::FindFullScreenWindow() != nullptr;
  }
  full_screen_.exchange(full_screen);
}

void FullscreenAsynDetector::CheckState() {
  std::weak_ptr<FullscreenAsynDetector> self = weak_from_this();
  // A detector no shared pointer holds cannot be reached safely from a task: it checks on the caller.
  if (GetCurrentThreadId() != owner_thread_ || synchronous_ != 0 || self.expired()) {
    CheckNow();
    return;
  }
  if (const std::shared_ptr<tasklib::task<void>> pending = current_task_.load()) {
    if (!pending->wait()) return;
  }
  auto queued = std::make_shared<tasklib::task<void>>(tasklib::submit(
      *tasklib::GetModuleTaskContainer(), tasklib::GetTaskProcessor(), "fullscreen detection", [self] {
        if (const std::shared_ptr<FullscreenAsynDetector> detector = self.lock()) detector->CheckNow();
      }));
  current_task_.store(std::move(queued));
}

}  // namespace plx::common_ui
