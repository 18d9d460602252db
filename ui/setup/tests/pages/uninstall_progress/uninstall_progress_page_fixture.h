// The uninstall progress page under test: the frame page test's window showing page 8 (the engine thread's
// page call returns at once), fed from the engine thread (the test's) through the real progress hub in the
// order the engine's uninstallation reports, and the local in-product-messaging server over HTTPS that the
// setup data's IpmServer names, serving the remote survey.
//
// Thread safety: the test's thread is the engine thread; the page is read, copied and clicked on the GUI
// thread through gui().
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_bridge.h"
#include "engine/progress/progress_callback.h"
#include "tests/support/network/ipm_server.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "ui/setup/pages/uninstall_progress/px_behav_uninstall_progress.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/setup/tests/support/ipm_served.h"

namespace plx::setup_testing {

class uninstall_progress_page_test : public ipm_served<frame_page_test> {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = ipm_served::profile();
    p.time_scale = 5;  // the copy timer ticks in a moment of real time
    return p;
  }
  // Override to declare the server's answers otherwise (before the page shows).
  void declare_ipm() override {
    plx::testing::net::remote_offer_options any;
    any.times = -1;
    plx::testing::net::serve_remote_survey(ipm, any);
  }

  void SetUp() override {
    storage.progress = &hub;
    storage.edition = 1;
    storage.install_type = 5;
    ipm_served::SetUp();
  }

  // Shows page 8 from the engine thread and answers its behaviour once attached (null otherwise).
  PxBehav_UninstallProgress* show_page() {
    EXPECT_EQ(plx::mervik::SetupGuiShowPage(plx::mervik::kPageUninstallProgress), 0);
    PxBehav_UninstallProgress* found = nullptr;
    gui([&] {
      found = dynamic_cast<PxBehav_UninstallProgress*>(app()->FindBehaviour("PxBehav_UninstallProgress"));
      if (found && !found->IsAttached()) found = nullptr;
    });
    EXPECT_NE(found, nullptr) << "the uninstall progress page's behaviour is not attached";
    return found;
  }
  // The copy timer's work, now.
  void copy(PxBehav_UninstallProgress* page) { gui([page] { page->SyncToPage(); }); }

  // The start of the engine's uninstallation: no cancel, the bar shown.
  void report_start() {
    hub.EnableCancel(false);
    hub.ShowProgress(true);
  }
  // The end: the outcome stored into the setup data, then the finish report.
  void report_end(bool failed, std::int32_t restart_state) {
    storage.result_failed = failed;
    storage.result_kind = restart_state;
    hub.NotifyFinished(1);
  }

  bool shown(const wchar_t* id) { return text(id) != L"<no element>" && !has(id, "hidden"); }
  UINT state_of(const wchar_t* id) {
    UINT bits = 0;
    gui([&] {
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutGetElementState(e, &bits);
    });
    return bits;
  }

  plx::mervik::ProgressCallback hub;
};

}  // namespace plx::setup_testing
