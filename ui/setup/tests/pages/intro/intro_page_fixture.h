// The intro page under test: the frame page test's window with res:intro and its behaviour, an engine double
// that records the selection refreshes and answers a chosen screen-reader code, and the local in-product-
// messaging server over HTTPS (the double asks for https) that the setup data's IpmServer names, serving the
// remote offer document.
//
// Thread safety: the test's thread is the engine thread; the double's records are read under its lock.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "packages/descriptions/object_map.h"
#include "tests/support/network/ipm_server.h"
#include "tests/support/network/test_certificates.h"
#include "tests/support/network/update_server.h"
#include "ui/setup/pages/intro/px_behav_intro.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"
#include "ui/setup/tests/support/ipm_served.h"

namespace plx::setup_testing {

class intro_notify : public recording_notify {
 public:
  struct refresh {
    const plx::mervik::ObjectMap* map = nullptr;
    std::wstring part;
    std::wstring group;
    bool select = true;
    bool recompute = false;
  };
  // Records the call and sets the entry as the engine would.
  void SgnRefreshObjectMap(plx::mervik::ObjectMap& map, const std::wstring& part, const std::wstring& group,
                           bool select, bool recompute) override {
    std::lock_guard guard(lock_);
    refreshes_.push_back({&map, part, group, select, recompute});
    map.Set(group, select ? 1 : 0);
  }
  // Answers `reader_code` (0: no screen reader).
  bool SgnIsScreenReaderActive(std::int32_t* code) override {
    if (code) *code = reader_code;
    return reader_code != 0;
  }
  std::vector<refresh> refreshes() const {
    std::lock_guard guard(lock_);
    return refreshes_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<refresh> refreshes_;

 public:
  std::atomic<std::int32_t> reader_code{0};
};

class intro_page_test : public ipm_served<frame_page_test> {
 protected:
  // Override to declare the server's answers otherwise (before any page shows).
  void declare_ipm() override {
    plx::testing::net::remote_offer_options any;
    any.times = -1;
    plx::testing::net::serve_remote_offer(ipm, any);
  }

  void SetUp() override {
    storage.notify = &engine;
    storage.edition = 1;
    storage.install_type = 1;
    ipm_served::SetUp();
  }

  // The intro's behaviour while it is bound (null otherwise), found on the GUI thread.
  PxBehav_Intro* intro() {
    PxBehav_Intro* found = nullptr;
    gui([&] {
      found = dynamic_cast<PxBehav_Intro*>(app()->FindBehaviour("PxBehav_Intro"));
      if (found && !found->IsAttached()) found = nullptr;
    });
    return found;
  }
  bool hidden(const wchar_t* id) { return has(id, "hidden"); }
  // The element's state bits (0 without the element).
  UINT state_of(const wchar_t* id) {
    UINT bits = 0;
    gui([&] {
      if (HELEMENT e = window()->GetElementById(id)) HTMLayoutGetElementState(e, &bits);
    });
    return bits;
  }

  intro_notify engine;
};

}  // namespace plx::setup_testing
