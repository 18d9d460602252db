// The result page under test: the run flow's outro call from the engine thread (the test's), which chooses the
// result texts and waits for the page's answer while a watcher thread reads and clicks the page.
//
// Thread safety: the test's thread is the engine thread; the page is read and clicked on the GUI thread.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine/gui/setup_gui_bridge.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace plx::setup_testing {

class outro_page_test : public frame_page_test {
 protected:
  // The outcome of an operation as the engine records it.
  void record_outcome(std::int32_t install_type, bool failed, std::int32_t restart_mode, std::uint32_t code) {
    storage.edition = 1;
    storage.install_type = install_type;
    storage.result_failed = failed;
    storage.result_kind = restart_mode;
    storage.result_code = code;
    storage.result_title_id = 0;
    storage.result_text_id = 0;
  }
  // The flow's outro (it picks the title and text ids); `while_shown` runs once the page is there, and must
  // answer it. The page's answer, -1 when it never came.
  std::int32_t run_outro(const std::function<void()>& while_shown) {
    page_watcher watcher(window(), while_shown);
    const std::int32_t answer = wizard()->ShowOutro();
    return watcher.join() ? answer : -1;
  }
  bool shown(const wchar_t* id) { return text(id) != L"<no element>" && !has(id, "hidden"); }
};

}  // namespace plx::setup_testing
