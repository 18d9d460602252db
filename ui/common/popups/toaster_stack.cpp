// The toaster manager's stack along the taskbar edge: its extent, packing, following a moving toaster,
// hiding and the z-order behind the others.
#include "ui/common/popups/toaster_manager.h"

#include <algorithm>

#include "ui/common/popups/toaster_work_area.h"
#include "ui/common/window_utils.h"

namespace plx::common_ui::popups {

namespace {

RECT WindowRect(const IToaster& toaster) {
  RECT rect{};
  GetWindowRect(toaster.GetHwnd(), &rect);
  return rect;
}

}  // namespace

int ToasterManager::GetStackExtent(const IToaster* except) {
  const lock guard(lock_);
  const TaskBarPlacement placement = CurrentTaskBarPlacement();
  const RECT work = PrimaryWorkArea();
  int extent = 0;
  for (const std::shared_ptr<IToaster>& toaster : toasters_) {
    if (toaster.get() == except || toaster->IsDetached() || toaster->IsMinimized()) continue;
    const ToasterState state = toaster->GetState();
    if (state == ToasterState::SlidingOut || state == ToasterState::Idle || state == ToasterState::Closing) continue;
    int contribution = 0;
    if (state == ToasterState::SlidingIn) {
      // What it will cover once fully slid in.
      const RECT rect = WindowRect(*toaster);
      const int edge = toaster->GetTargetEdge();
      switch (placement) {
        case TaskBarPlacement::Left: contribution = edge + (rect.right - rect.left) - work.left; break;
        case TaskBarPlacement::Right: contribution = work.right - edge; break;
        case TaskBarPlacement::Top: contribution = edge + (rect.bottom - rect.top) - work.top; break;
        case TaskBarPlacement::Bottom: contribution = work.bottom - edge; break;
      }
    } else {
      contribution = toaster->GetExtent();
    }
    extent = std::max(extent, contribution);
  }
  return extent;
}

void ToasterManager::Rearrange() {
  const lock guard(lock_);
  if (CurrentTaskBarPlacement() != TaskBarPlacement::Bottom) return;
  int y = PrimaryWorkArea().bottom;
  const std::vector<std::shared_ptr<IToaster>> listed = toasters_;
  for (const std::shared_ptr<IToaster>& toaster : listed) {
    if (toaster->IsDetached() || (toaster->GetState() == ToasterState::Shown && toaster->IsMinimized())) continue;
    const RECT rect = WindowRect(*toaster);
    const int delta = y - rect.bottom;
    toaster->Shift(delta);
    y = rect.top + delta;
  }
}

void ToasterManager::OnToasterMoved(IToaster* toaster) {
  const lock guard(lock_);
  const std::vector<std::shared_ptr<IToaster>> listed = toasters_;
  auto at = listed.begin();
  while (at != listed.end() && at->get() != toaster) ++at;
  if (at == listed.end()) return;
  const TaskBarPlacement placement = CurrentTaskBarPlacement();
  RECT reference = WindowRect(**at);
  for (++at; at != listed.end(); ++at) {
    const ToasterState state = (*at)->GetState();
    if (state == ToasterState::SlidingIn || state == ToasterState::SlidingOut) continue;
    const RECT rect = WindowRect(**at);
    int gap = 0;
    switch (placement) {
      case TaskBarPlacement::Left: gap = rect.left - reference.right; break;
      case TaskBarPlacement::Right: gap = reference.left - rect.right; break;
      case TaskBarPlacement::Top: gap = rect.top - reference.bottom; break;
      case TaskBarPlacement::Bottom: gap = reference.top - rect.bottom; break;
    }
    (*at)->Shift(gap);
    reference = WindowRect(**at);
  }
}

void ToasterManager::OnToasterHiding(IToaster* toaster, bool adjust) {
  if (!toaster) return;
  const lock guard(lock_);
  const RECT hiding = WindowRect(*toaster);
  const int size = SlidesVertically(CurrentTaskBarPlacement()) ? hiding.bottom - hiding.top : hiding.right - hiding.left;
  const std::vector<std::shared_ptr<IToaster>> listed = toasters_;
  bool passed = false;
  for (const std::shared_ptr<IToaster>& other : listed) {
    if (other.get() == toaster) {
      passed = true;
      continue;
    }
    if (!passed || !other->IsStackable() || !adjust) continue;
    const ToasterState state = other->GetState();
    if (state == ToasterState::SlidingIn || state == ToasterState::Idle) other->AdjustBase(size);
  }
}

void ToasterManager::MoveBehindOthers(IToaster* toaster) {
  const lock guard(lock_);
  const std::vector<std::shared_ptr<IToaster>> listed = toasters_;
  for (const std::shared_ptr<IToaster>& other : listed) {
    if (other.get() == toaster || other->GetState() == ToasterState::SlidingOut) continue;
    SetWindowPos(toaster->GetHwnd(), other->GetHwnd(), 0, 0, 0, 0,
                 SWP_NOCOPYBITS | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  }
}

}  // namespace plx::common_ui::popups
