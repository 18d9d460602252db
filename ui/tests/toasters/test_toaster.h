// The toaster of the toaster tests: a frameless, hidden dialog of the framework classes (template 63600 of the test
// pages module) over the toaster logic, made by a factory that keeps every toaster it made and a journal of their timer
// ticks: after each tick a toaster handled, the states and window rectangles of all of them, on the machine clock,
// with a hook to act at an exact tick.
// WM_CLOSE destroys the window; its destruction tells the manager.
//
// Thread safety: the thread that creates the toasters (their windows' thread) only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "platform/windows.h"
#include "ui/common/fullscreen_detector.h"
#include "ui/common/popups/popup_params.h"
#include "ui/common/popups/toaster.h"
#include "ui/common/popups/toaster_manager.h"

namespace plx::ui_testing {

using plx::common_ui::popups::IToaster;
using plx::common_ui::popups::IToasterManager;
using plx::common_ui::popups::ToasterState;

inline constexpr UINT k_toaster_template = 63600;

class TestToasterFactory;

class TestToaster : public CDialog, public plx::common_ui::popups::Toaster {
 public:
  TestToaster(TestToasterFactory& factory, IToasterManager* manager, SIZE size)
      : Toaster(manager, std::make_shared<plx::common_ui::FullscreenAsynDetector>()), factory_(factory) {
    width_ = size.cx;
    height_ = size.cy;
  }
  ~TestToaster() override {
    if (m_hWnd) DestroyWindow();
  }

  HWND GetHwnd() const override { return m_hWnd; }
  bool Create() override { return m_hWnd || CDialog::Create(k_toaster_template, nullptr) != FALSE; }

  // A new size as a concrete toaster that fits its content stores it.
  void resize(SIZE size) {
    width_ = size.cx;
    height_ = size.cy;
  }
  int step() const { return step_; }
  int slide_in_tick() const { return slide_in_tick_; }
  int slide_out_tick() const { return slide_out_tick_; }
  POINT base() const { return {base_x_, base_y_}; }
  POINT position() const { return {x_, y_}; }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  TestToasterFactory& factory_;
};

struct toaster_tick {
  std::size_t toaster;  // index in the factory's creation order
  UINT_PTR timer;
  ULONGLONG at;  // machine milliseconds when the tick began
  std::vector<ToasterState> states;
  std::vector<RECT> rects;  // empty rectangles for windows already gone
};

class TestToasterFactory : public plx::common_ui::popups::IToasterFactory {
 public:
  TestToasterFactory(IToasterManager* manager, SIZE size) : manager_(manager), size_(size) {}
  ~TestToasterFactory() override { DestroyWindows(); }

  std::shared_ptr<IToaster> Create() override {
    made_.push_back(std::make_shared<TestToaster>(*this, manager_, size_));
    return made_.back();
  }
  // The size of the toasters made from now on.
  void set_size(SIZE size) { size_ = size; }

  const std::vector<std::shared_ptr<TestToaster>>& made() const { return made_; }
  TestToaster& at(std::size_t index) const { return *made_.at(index); }
  const std::vector<toaster_tick>& ticks() const { return ticks_; }
  // The ticks of one toaster's timer.
  std::vector<toaster_tick> ticks_of(std::size_t toaster, UINT_PTR timer) const {
    std::vector<toaster_tick> out;
    for (const toaster_tick& t : ticks_) {
      if (t.toaster == toaster && t.timer == timer) out.push_back(t);
    }
    return out;
  }

  void Note(const TestToaster& toaster, UINT_PTR timer, ULONGLONG at) {
    toaster_tick tick{index_of(toaster), timer, at, {}, {}};
    for (const auto& made : made_) {
      RECT rect{};
      if (made->GetSafeHwnd()) ::GetWindowRect(made->GetSafeHwnd(), &rect);
      tick.states.push_back(made->GetState());
      tick.rects.push_back(rect);
    }
    ticks_.push_back(std::move(tick));
    if (on_tick) on_tick(ticks_.back());
  }

  // Called inside each noted tick, before the toaster's next message: a test acts at an exact tick.
  std::function<void(const toaster_tick&)> on_tick;

  // Destroys the windows still there (before the manager goes: their destruction tells it).
  void DestroyWindows() {
    for (const auto& made : made_) {
      if (made->GetSafeHwnd()) made->DestroyWindow();
    }
  }
  // Lets the toasters go (their params hold this factory).
  void Forget() { made_.clear(); }

 private:
  std::size_t index_of(const TestToaster& toaster) const {
    for (std::size_t i = 0; i < made_.size(); ++i) {
      if (made_[i].get() == &toaster) return i;
    }
    return made_.size();
  }

  IToasterManager* manager_;
  SIZE size_;
  std::vector<std::shared_ptr<TestToaster>> made_;
  std::vector<toaster_tick> ticks_;
};

inline LRESULT TestToaster::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_TIMER) {
    // Taken before the tick runs: a timer it sets falls due a period or more after this time.
    const ULONGLONG at = GetTickCount64();
    if (OnTimer(wparam)) {
      factory_.Note(*this, wparam, at);
      return 0;
    }
  }
  if (message == WM_CLOSE) {
    DestroyWindow();
    return 0;
  }
  if (message == WM_PAINT) {
    // A face for a person's look: a pale card with a brown edge and the toaster's id.
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(&client);
    const HBRUSH edge = CreateSolidBrush(RGB(120, 90, 40));
    FillRect(dc, &client, edge);
    DeleteObject(edge);
    const RECT inner{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
    const HBRUSH card = CreateSolidBrush(RGB(255, 244, 214));
    FillRect(dc, &inner, card);
    DeleteObject(card);
    SetBkMode(dc, TRANSPARENT);
    const std::wstring text = L"toaster " + GetId();
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::EndPaint(m_hWnd, &paint);
    return 0;
  }
  if (message == WM_DESTROY && manager_) manager_->OnToasterClosed(this);
  return CDialog::WindowProc(message, wparam, lparam);
}

}  // namespace plx::ui_testing
