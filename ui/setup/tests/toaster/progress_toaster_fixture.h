// The progress toaster under test: the running setup GUI on a 1024 × 768 machine at 96 DPI whose 40-pixel
// taskbar sits on the edge a test asks for, with machine time running faster than real time, a real progress
// hub in the setup data, and progress windows made, shown and read on the GUI thread.
//
// Thread safety: the test's thread is the engine thread (it reports progress to the hub); everything that
// touches a window or its elements runs on the GUI thread through gui(), which waits for it.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/progress/progress_callback.h"
#include "platform/htmlayout.h"
#include "tests/support/html_view.h"
#include "ui/setup/tests/support/setup_window_fixture.h"
#include "ui/setup/toaster/progress_wnd.h"

namespace plx::setup_testing {

// The work area the taskbar leaves on the 1024 × 768 screen.
struct taskbar_edge {
  const char* edge;  // "bottom", "top", "left", "right"
  RECT work;
};

// Test names and messages name the edge.
inline void PrintTo(const taskbar_edge& edge, std::ostream* out) { *out << edge.edge; }

inline const taskbar_edge k_taskbar_edges[] = {
    {"bottom", {0, 0, 1024, 728}},
    {"top", {0, 40, 1024, 768}},
    {"left", {40, 0, 1024, 768}},
    {"right", {0, 0, 984, 768}},
};

class progress_toaster_test : public setup_window_test {
 protected:
  static constexpr double k_time_scale = 20;
  // Bounds only a GUI thread that hangs: half a real minute at the machine's pace.
  static constexpr DWORD k_toaster_wait = 600000;

  // Override for another taskbar edge.
  virtual const char* edge() const { return "bottom"; }

  display_case display() const override { return {1024, 768, 96}; }
  platform::machine_profile profile() const override {
    platform::machine_profile p = setup_window_test::profile();
    p.time_scale = k_time_scale;
    Json::Value bar;
    bar["edge"] = edge();
    bar["size"] = 40;
    p.document["desktop"]["taskbar"] = bar;
    return p;
  }

  void SetUp() override {
    setup_window_test::SetUp();
    if (HasFatalFailure()) return;
    // The hub opens the machine's shutdown event: made once the machine is there.
    hub = std::make_unique<plx::mervik::ProgressCallback>();
    storage.progress = hub.get();
    storage.edition = 1;
    storage.progress_type = 2;
  }
  void TearDown() override {
    stop_toasters_and_gui();
    storage.progress = nullptr;
    hub.reset();
    setup_window_test::TearDown();
  }

  // A new progress window over the application's toaster manager, shown; the fixture keeps it. Its window
  // rectangle as ShowToaster left it (before any slide tick) is `start_rect`.
  ProgressWnd& show_toaster() {
    gui([this] {
      toasters_.push_back(std::make_shared<ProgressWnd>(app()->GetToasterManager()));
      toasters_.back()->ShowToaster();
      start_rect = RECT{};
      if (toasters_.back()->m_hWnd) GetWindowRect(toasters_.back()->m_hWnd, &start_rect);
    });
    return *toasters_.back();
  }
  // The windows go on their own thread, then the GUI stops; a second call does nothing.
  void stop_toasters_and_gui() {
    on_gui([this] { toasters_.clear(); });
    stop_gui();
  }
  static bool eventually(const std::function<bool()>& condition) {
    return setup_window_test::eventually(condition, k_toaster_wait);
  }
  // Lets the newest window go, as the progress page releases it.
  void release_toaster() {
    gui([this] { toasters_.pop_back(); });
  }

  // What the window's element `id` shows; "<none>" for a missing attribute, as html_view reads it.
  static std::wstring text(ProgressWnd& wnd, const wchar_t* id) {
    std::wstring value;
    gui([&] { value = plx::testing::text_of(wnd.GetElementById(id)); });
    return value;
  }
  static std::wstring attribute(ProgressWnd& wnd, const wchar_t* id, const char* name) {
    std::wstring value;
    gui([&] { value = plx::testing::attribute_of(wnd.GetElementById(id), name); });
    return value;
  }
  static bool hidden(ProgressWnd& wnd, const wchar_t* id) { return attribute(wnd, id, "hidden") != L"<none>"; }
  static std::wstring style(ProgressWnd& wnd, const wchar_t* id, const char* name) {
    std::wstring value;
    gui([&] { value = plx::testing::style_value(wnd.GetElementById(id), name); });
    return value;
  }
  static UINT state(ProgressWnd& wnd, const wchar_t* id) {
    UINT bits = 0;
    gui([&] { bits = plx::testing::state_of(wnd.GetElementById(id)); });
    return bits;
  }
  // A number control's value (the engine answers a bar's value as a float); -1 for any other.
  static double control_value(ProgressWnd& wnd, const wchar_t* id) {
    double value = -1;
    gui([&] {
      HL_VALUE v{};
      if (HTMLayoutControlGetValue(wnd.GetElementById(id), &v) != HL_OK) return;
      if (v.type == HL_T_INT) value = v.int_value;
      if (v.type == HL_T_FLOAT) value = v.float_value;
    });
    return value;
  }
  static plx::common_ui::popups::ToasterState toaster_state(ProgressWnd& wnd) {
    auto value = plx::common_ui::popups::ToasterState::Idle;
    gui([&] { value = wnd.GetState(); });
    return value;
  }
  static HWND handle(ProgressWnd& wnd) {
    HWND value = nullptr;
    gui([&] { value = wnd.m_hWnd; });
    return value;
  }
  static RECT rect_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
  }
  // A click on the window's element `id`, posted as the page's own click is.
  static void click(ProgressWnd& wnd, const wchar_t* id) {
    gui([&] {
      if (HELEMENT e = wnd.GetElementById(id)) HTMLayoutPostEvent(e, BUTTON_CLICK, e, 0);
    });
  }
  // Whether the hub answers its reports with "cancelled" (the cancel flag is raised).
  bool hub_cancelled() { return hub->SetTitle(L"probe"); }

  std::unique_ptr<plx::mervik::ProgressCallback> hub;
  RECT start_rect{};

 private:
  std::vector<std::shared_ptr<ProgressWnd>> toasters_;  // GUI thread only
};

}  // namespace plx::setup_testing
