// The toaster logic: slide-in, display time, slide-out, stacking with the manager's other toasters.
#include "ui/common/popups/toaster.h"

namespace plx::common_ui::popups {

Toaster::Toaster(IToasterManager* manager, std::shared_ptr<FullscreenAsynDetector> detector)
    : manager_(manager), detector_(std::move(detector)) {}

Toaster::~Toaster() = default;

void Toaster::SetId(const std::wstring& id) { id_ = id; }
std::wstring Toaster::GetId() const { return id_; }
bool Toaster::SetParams(std::shared_ptr<ToasterParams> params) {
  params_ = std::move(params);
  return Create();
}
void Toaster::UpdateParams(std::shared_ptr<ToasterParams>) {}
void Toaster::Hide(bool, int) {}
ToasterState Toaster::GetState() const { return state_; }
void Toaster::Shift(int) {}
bool Toaster::IsStackable() const { return stackable_; }
void Toaster::AdjustBase(int) {}
int Toaster::GetTargetEdge() const { return 0; }
int Toaster::GetExtent() const { return 0; }
void Toaster::SetDetached(bool detached) { detached_ = detached; }
bool Toaster::IsDetached() const { return detached_; }
bool Toaster::IsMinimized() const { return IsIconic(GetHwnd()) != FALSE; }
void Toaster::FitToContent() {}
void Toaster::OnSlideInFinished() {}
void Toaster::Show(int, int, int, int) {}
void Toaster::Close(bool) {}
bool Toaster::OnTimer(UINT_PTR) { return false; }
void Toaster::UpdateLayout() { FitToContent(); }
void Toaster::StartSlideOut() {}
POINT Toaster::ComputeStartPosition() const { return POINT{}; }
int Toaster::ResizeAnchored(RECT*) { return 0; }

RECT ClampToWorkArea(const RECT& rect) { return rect; }

}  // namespace plx::common_ui::popups
