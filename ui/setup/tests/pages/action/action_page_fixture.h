// The action page under test: the frame page test's window with res:action and its behaviour, an engine
// double that answers a chosen screen-reader code, and the local in-product-messaging server over HTTPS that
// the setup data's IpmServer names, serving the online uninstall screen (element 261). The machine's clock
// runs at `time_scale()`: slow for the page that must arrive in time, fast for the fallback's three seconds.
//
// Thread safety: the test's thread is the engine thread; the page's elements are read on the GUI thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/network/ipm_server.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "ui/setup/pages/action/px_behav_action.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/setup/tests/support/ipm_served.h"
#include "ui/setup/tests/support/click_recorder.h"

namespace plx::setup_testing {

class action_notify : public recording_notify {
 public:
  bool SgnIsScreenReaderActive(std::int32_t* code) override {
    if (code) *code = reader ? 3 : 0;
    return reader;
  }
  std::atomic<bool> reader{false};
};

class action_page_test : public ipm_served<frame_page_test> {
 protected:
  // Machine seconds per real second; slow by default, so that a page served at once is always in time.
  virtual double time_scale() const { return 0.1; }
  platform::machine_profile profile() const override {
    platform::machine_profile p = ipm_served::profile();
    p.time_scale = time_scale();
    return p;
  }
  // Override to declare the server's answers otherwise (before the page shows).
  void declare_ipm() override { testing::net::serve_uninstall_screen(ipm); }

  void SetUp() override {
    storage.notify = &engine;
    storage.edition = 1;
    storage.install_type = 4;
    ipm_served::SetUp();
  }

  // Shows the action page as the window's reload does (nothing waits) and answers its attached behaviour.
  PxBehav_Action* show_action() {
    show(plx::mervik::kPageAction);
    PxBehav_Action* found = nullptr;
    gui([&] {
      found = dynamic_cast<PxBehav_Action*>(app()->FindBehaviour("PxBehav_Action"));
      if (found && !found->IsAttached()) found = nullptr;
    });
    EXPECT_NE(found, nullptr) << "the action page's behaviour is not attached";
    return found;
  }
  bool hidden(const wchar_t* id) { return has(id, "hidden"); }
  // Records the clicks on "next" from now on; clicks() answers them once all posted before have arrived.
  void record_next() {
    gui([&] { recorder_.attach(*window(), {L"next"}); });
  }
  std::vector<std::wstring> clicks() {
    bool arrived = false;
    std::vector<std::wstring> seen = recorder_.clicks(&on_gui, *window(), &arrived, k_gui_wait);
    EXPECT_TRUE(arrived) << "the marker click did not arrive";
    return seen;
  }
  // The online page's document is in the frame.
  bool online_loaded() { return attribute(L"uninstall_screen_body", "id").has_value(); }

  action_notify engine;
  click_recorder recorder_;
};

}  // namespace plx::setup_testing
