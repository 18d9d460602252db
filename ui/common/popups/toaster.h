// A toaster: a small borderless window that slides out of the screen edge next to the taskbar, stays for its
// display time and slides back or minimises itself, stacked with the others of its manager along that edge.
// `Toaster` is the logic only (timers, positions, z-order); a concrete toaster derives from a dialog class and
// from it, supplies the window (GetHwnd, Create) and passes WM_TIMER ids 10000..10003 to OnTimer.
//
// Thread safety: GUI thread only (the thread of the toaster's window).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/windows.h"
#include "ui/common/popups/popup_params.h"

namespace plx::common_ui {
class FullscreenAsynDetector;
}  // namespace plx::common_ui

namespace plx::common_ui::popups {

class IToasterManager;

// The state of a toaster; the values are also the ids of its timers.
enum class ToasterState : std::uint16_t {
  Idle = 10000,
  SlidingIn = 10001,
  Shown = 10002,
  SlidingOut = 10003,
  Closing = 10005,
};

class IToaster {
 public:
  virtual ~IToaster() = default;
  virtual void SetId(const std::wstring& id) = 0;
  virtual std::wstring GetId() const = 0;
  virtual HWND GetHwnd() const = 0;
  virtual bool SetParams(std::shared_ptr<ToasterParams> params) = 0;
  virtual void UpdateParams(std::shared_ptr<ToasterParams> params) = 0;
  virtual bool Create() = 0;
  virtual void Hide(bool animate, int delay_ms) = 0;
  virtual ToasterState GetState() const = 0;
  // Moves a shown toaster by `delta` towards the taskbar edge (negative: away from it).
  virtual void Shift(int delta) = 0;
  virtual bool IsStackable() const = 0;
  // Moves the hidden position (where the slide-in starts and the slide-out ends) by `delta` towards the taskbar.
  virtual void AdjustBase(int delta) = 0;
  // The x (left/right taskbar) or y (top/bottom taskbar) of the window once fully slid in.
  virtual int GetTargetEdge() const = 0;
  // The distance from the work-area edge on the taskbar side to the window's far side.
  virtual int GetExtent() const = 0;
  virtual void SetDetached(bool detached) = 0;
  virtual bool IsDetached() const = 0;
  virtual bool IsMinimized() const = 0;
};

class Toaster : public IToaster {
 public:
  static constexpr int kDefaultWidth = 200;
  static constexpr int kDefaultHeight = 80;
  // How long a toaster under the cursor waits before its display time is checked again.
  static constexpr UINT kCursorWaitMs = 2000;

  Toaster(IToasterManager* manager, std::shared_ptr<FullscreenAsynDetector> detector);
  ~Toaster() override;
  Toaster(const Toaster&) = delete;
  Toaster& operator=(const Toaster&) = delete;

  void SetId(const std::wstring& id) override;
  std::wstring GetId() const override;
  bool SetParams(std::shared_ptr<ToasterParams> params) override;
  void UpdateParams(std::shared_ptr<ToasterParams> params) override;
  void Hide(bool animate, int delay_ms) override;
  ToasterState GetState() const override;
  void Shift(int delta) override;
  bool IsStackable() const override;
  void AdjustBase(int delta) override;
  int GetTargetEdge() const override;
  int GetExtent() const override;
  void SetDetached(bool detached) override;
  bool IsDetached() const override;
  bool IsMinimized() const override;

  virtual void FitToContent();
  virtual void OnSlideInFinished();
  virtual void Show(int slide_in_ms, int display_ms, int slide_out_ms, int step);
  virtual void Close(bool synchronous);
  // True when `id` is one of the toaster's timers (and was handled).
  virtual bool OnTimer(UINT_PTR id);
  virtual void UpdateLayout();

  void StartSlideOut();
  // Where a new toaster's slide-in starts relative to the hidden position: beyond the manager's stack.
  POINT ComputeStartPosition() const;
  // After a concrete toaster stored a new width and height: the window rectangle anchored at the taskbar side
  // into `rect`; the result is how much the size along the stacking axis shrank.
  int ResizeAnchored(RECT* rect);

 protected:
  std::wstring id_;
  std::shared_ptr<ToasterParams> params_;
  int slide_in_ms_ = 0;
  int display_ms_ = 0;
  int slide_out_ms_ = 0;
  int slide_in_tick_ = 0;
  int slide_out_tick_ = 0;
  ToasterState state_ = ToasterState::Idle;
  int x_ = 0;
  int y_ = 0;
  int base_x_ = 0;
  int base_y_ = 0;
  int step_ = 2;
  int width_ = 0;
  int height_ = 0;
  bool stackable_ = true;
  bool detached_ = false;
  IToasterManager* manager_ = nullptr;  // not owned; may be null
  std::shared_ptr<FullscreenAsynDetector> detector_;

 private:
  // The handlers of the three timers.
  void SlideInTick();
  void DisplayExpired();
  void SlideOutTick();
};

// `rect` moved (never resized) into the primary monitor's work area; when larger, its right and bottom win.
RECT ClampToWorkArea(const RECT& rect);

}  // namespace plx::common_ui::popups
