// The HTML dialog's test fixture: the window core's fixture (machine, test pages) with the pages module as
// the framework's resource handle, so that dialogs find template 104 there, and an application that answers
// settings from a table and records what it is asked to track and log. `open` makes a modeless dialog of a
// test class on the test's own thread and shows it, so that real input reaches it while the test pumps that
// thread's messages (wait_for_gui, pump_messages).
//
// Thread safety: the test's main thread, which owns the dialogs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/module_states.h"
#include "platform/windows.h"
#include "ui/dialog/pxhtm_dialog.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/tests/support/core_fixture.h"

namespace plx::ui_testing {

// Settings from `settings` (read only when the size matches), tracking and logging recorded.
class settings_app : public recording_app {
 public:
  int LoadSetting(LPCWSTR key, void* buffer, DWORD size) override {
    const auto found = settings.find(key);
    if (found == settings.end() || found->second.size() != size) return -1;
    std::memcpy(buffer, found->second.data(), size);
    return 0;
  }
  bool IsTracked(const std::wstring& category, const std::wstring& name) override {
    tracked.push_back(category + L"/" + name);
    return track;
  }
  int Log(int level, const std::wstring& category, const std::wstring& text, const std::wstring& detail) override {
    logged.push_back(std::to_wstring(level) + L" " + category + L" " + text + L" [" + detail + L"]");
    return 0;
  }
  template <class T>
  void Store(const std::wstring& key, const T& value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&value);
    settings[key].assign(bytes, bytes + sizeof(T));
  }

  std::map<std::wstring, std::vector<BYTE>> settings;
  std::vector<std::wstring> tracked;
  std::vector<std::wstring> logged;
  bool track = false;
};

// A dialog that records its closing paths and the sizing loop; it refuses closing while `refuse` is set.
class test_dialog : public PxHtm_Dialog {
 public:
  using PxHtm_Dialog::PxHtm_Dialog;

  std::vector<std::string> closes;
  bool refuse = false;
  int loops_ended = 0;  // sizing and moving loops
  int releases = 0;     // left buttons going up in the client area
  // Input sent once a sizing or moving loop has begun (as a person moves the mouse after pressing).
  std::vector<INPUT> after_loop_entry;

  using PxHtm_Dialog::ShortPageName;

 protected:
  void OnCancel() override {
    closes.push_back(refuse ? "cancel refused" : "cancel");
    if (!refuse) PxHtm_Dialog::OnCancel();
  }
  void OnOK() override {
    closes.push_back("ok");
    PxHtm_Dialog::OnOK();
  }
  LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_ENTERSIZEMOVE && !after_loop_entry.empty()) {
      std::vector<INPUT> events;
      events.swap(after_loop_entry);
      SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
    }
    const LRESULT result = PxHtm_Dialog::WindowProc(message, wparam, lparam);
    if (message == WM_EXITSIZEMOVE) ++loops_ended;
    if (message == WM_LBUTTONUP) ++releases;
    return result;
  }
};

class dialog_test : public core_test {
 protected:
  void SetUp() override {
    core_test::SetUp();
    AfxSetResourceHandle(BaseResourceModule().Get());
  }
  void TearDown() override {
    close();
    AfxSetResourceHandle(nullptr);
    core_test::TearDown();
  }
  std::unique_ptr<recording_app> make_app() override { return std::make_unique<settings_app>(); }
  settings_app& settings() { return static_cast<settings_app&>(app()); }

  // A modeless dialog of `page` with the style flags, shown; null when it cannot be made.
  test_dialog* open(const std::wstring& page, UINT flags, HWND parent = nullptr) {
    close();
    dialog_ = std::make_unique<test_dialog>(flags, parent, nullptr);
    configure(*dialog_);
    if (!dialog_->CreateModeless(page, flags)) {
      dialog_.reset();
      return nullptr;
    }
    dialog_->ShowWindow(SW_SHOW);
    dialog_->SetForegroundWindow();
    plx::testing::pump_messages();
    return dialog_.get();
  }
  // Called before the window is made.
  virtual void configure(test_dialog&) {}

  void close() {
    if (!dialog_) return;
    if (dialog_->GetSafeHwnd()) dialog_->DestroyWindow();
    dialog_.reset();
    plx::testing::pump_messages();
  }

  test_dialog& dialog() { return *dialog_; }
  HWND hwnd() { return dialog_->GetSafeHwnd(); }
  RECT window_rect() {
    RECT r{};
    GetWindowRect(hwnd(), &r);
    return r;
  }
  static RECT work_area() {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
  }
  // The attribute of the dialog's element `id` (on the GUI thread); "<none>" when absent.
  std::wstring attribute(const wchar_t* id, const char* name) {
    LPCWSTR text = nullptr;
    HELEMENT e = dialog_->GetElementById(id);
    return e && HTMLayoutGetAttributeByName(e, name, &text) == HL_OK && text ? text : L"<none>";
  }
  // The client point of the centre of element `id`'s box.
  POINT centre_of(const wchar_t* id) {
    RECT box{};
    if (HTMLayoutGetElementLocation(dialog_->GetElementById(id), &box, HL_VIEW_RELATIVE | HL_BORDER_BOX) != HL_OK)
      return {-1, -1};
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  }
  POINT to_screen(POINT client) {
    ClientToScreen(hwnd(), &client);
    return client;
  }

 private:
  std::unique_ptr<test_dialog> dialog_;
};

}  // namespace plx::ui_testing
