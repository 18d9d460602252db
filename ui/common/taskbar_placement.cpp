// The taskbar's side of the primary screen: the shell's edge first, then the geometry of its monitor.
#include "base/log/front_end.h"
#include "ui/common/window_utils.h"

#define TASKBAR_PLACEMENT_SITE ::plx::log::LogSite("common_ui", "7B4E19C0", __LINE__)

namespace plx::common_ui {

namespace {

// The shell's edge codes (ABE_LEFT 0, ABE_TOP 1, ABE_RIGHT 2, ABE_BOTTOM 3) in the order of TaskBarPlacement.
bool FromShellEdge(UINT edge, TaskBarPlacement& placement) {
  switch (edge) {
    case ABE_LEFT: placement = TaskBarPlacement::Left; return true;
    case ABE_TOP: placement = TaskBarPlacement::Top; return true;
    case ABE_RIGHT: placement = TaskBarPlacement::Right; return true;
    case ABE_BOTTOM: placement = TaskBarPlacement::Bottom; return true;
    default: return false;
  }
}

bool FromTaskbarRect(const RECT& bar, const RECT& monitor, TaskBarPlacement& placement) {
  if (bar.bottom == monitor.bottom && bar.top != monitor.top) {
    placement = TaskBarPlacement::Bottom;
  } else if (bar.top == monitor.top && bar.bottom != monitor.bottom) {
    placement = TaskBarPlacement::Top;
  } else if (bar.left == monitor.left && bar.right != monitor.right) {
    placement = TaskBarPlacement::Left;
  } else if (bar.right == monitor.right && bar.left != monitor.left) {
    placement = TaskBarPlacement::Right;
  } else {
    return false;
  }
  return true;
}

bool FromWorkArea(const RECT& work, const RECT& monitor, TaskBarPlacement& placement) {
  if (monitor.bottom > work.bottom) {
    placement = TaskBarPlacement::Bottom;
  } else if (work.top > monitor.top) {
    placement = TaskBarPlacement::Top;
  } else if (work.left > monitor.left) {
    placement = TaskBarPlacement::Left;
  } else if (monitor.right > work.right) {
    placement = TaskBarPlacement::Right;
  } else {
    return false;
  }
  return true;
}

TaskBarPlacement DefaultPlacement() {
  plx::log::Debug(TASKBAR_PLACEMENT_SITE, "plx::common_ui::WindowUtils::GetTaskBarPlacement failed, returning default");
  return TaskBarPlacement::Bottom;
}

}  // namespace

TaskBarPlacement WindowUtils::GetTaskBarPlacement() {
  SetLastError(ERROR_SUCCESS);
  APPBARDATA data{};
  // The record as a 32-bit program passes it; the edge preset to a value the shell never answers.
  data.cbSize = k_appbar_data_size_32;
  data.uEdge = static_cast<UINT>(-1);
  const bool answered = SHAppBarMessage(ABM_GETTASKBARPOS, &data) != 0;
  TaskBarPlacement placement = TaskBarPlacement::Bottom;
  if (answered) {
    if (FromShellEdge(data.uEdge, placement)) return placement;
    plx::log::Warning(TASKBAR_PLACEMENT_SITE, "Unrecognized uEdge value: {}", data.uEdge);
  } else {
    plx::log::Debug(TASKBAR_PLACEMENT_SITE, "SHAppBarMessage failed ({})", GetLastError());
    data.rc = RECT{0, 0, 0, 0};
  }

  MONITORINFO info{};
  info.cbSize = sizeof(info);
  const HMONITOR monitor = MonitorFromRect(&data.rc, MONITOR_DEFAULTTOPRIMARY);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return DefaultPlacement();

  if (answered) {
    if (FromTaskbarRect(data.rc, info.rcMonitor, placement)) return placement;
    const RECT& bar = data.rc;
    const RECT& screen = info.rcMonitor;
    plx::log::Warning(TASKBAR_PLACEMENT_SITE,
                      "Taskbar and screen don't match: LP [{},{}] RB [{},{}] / LP [{},{}] RB [{},{}]", bar.left,
                      bar.top, bar.right, bar.bottom, screen.left, screen.top, screen.right, screen.bottom);
  }
  if (FromWorkArea(info.rcWork, info.rcMonitor, placement)) return placement;
  return DefaultPlacement();
}

}  // namespace plx::common_ui
