// The user's browser as the setup GUI's link tests see it: the browser stand-in registered as the https class's
// open command (no desktop shell runs, so a link takes the shell's plain start), and the links it was started
// with by a click. A marker link opened after the click ends the wait when the click opens none.
//
// Thread safety: the test's thread (the engine thread); `open` runs the marker's opening on the GUI thread.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "tests/support/program_standin.h"
#include "tests/support/shell_standins.h"
#include "ui/setup/tests/support/setup_window_fixture.h"

namespace plx::setup_testing {

class browser_links {
 public:
  // Installs the stand-in and registers it for https (and each further scheme given) on the current machine.
  void install(std::initializer_list<const wchar_t*> more_schemes = {}) {
    plx::testing::install_program_standin(plx::testing::k_browser_standin);
    const std::wstring command = L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"%1\"";
    std::vector<const wchar_t*> schemes{L"https"};
    schemes.insert(schemes.end(), more_schemes.begin(), more_schemes.end());
    for (const wchar_t* scheme : schemes) {
      const std::wstring key = L"Software\\Classes\\" + std::wstring(scheme) + L"\\shell\\open\\command";
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, REG_SZ, command.c_str(),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    }
  }

  // The links the browser got from `click`, which opens `expected` of them; `open` opens a link as the
  // application does (the marker's).
  std::vector<std::wstring> opened_by(const std::function<void()>& click, std::size_t expected,
                                      const std::function<void(const std::wstring&)>& open) {
    using plx::testing::k_browser_image;
    const std::wstring marker = L"https://marker.test/" + std::to_wstring(++markers_);
    const std::size_t before = plx::testing::program_standin_runs(k_browser_image).size();
    HANDLE ran = plx::testing::program_standin_ran_event(k_browser_image);
    EXPECT_NE(ran, nullptr);
    click();
    open(marker);
    std::vector<std::wstring> links;
    bool marker_seen = false;
    for (;;) {
      links.clear();
      marker_seen = false;
      const std::vector<std::wstring> runs = plx::testing::program_standin_runs(k_browser_image);
      for (std::size_t at = before; at < runs.size(); ++at) {
        const std::wstring link = link_of(runs[at]);
        if (link == marker) marker_seen = true;
        else links.push_back(link);
      }
      if ((marker_seen && links.size() >= expected) || !ran) break;
      if (WaitForSingleObject(ran, k_gui_wait) != WAIT_OBJECT_0) break;
      ResetEvent(ran);
    }
    if (ran) CloseHandle(ran);
    EXPECT_TRUE(marker_seen) << "the browser never ran";
    return links;
  }

 private:
  // The link of a browser run's command line ("<browser>" "<link>").
  static std::wstring link_of(const std::wstring& line) {
    const std::wstring program = L"\"" + std::wstring(plx::testing::k_browser_standin) + L"\" \"";
    if (line.rfind(program, 0) != 0 || line.size() < program.size() + 1 || line.back() != L'"') return line;
    return line.substr(program.size(), line.size() - program.size() - 1);
  }
  int markers_ = 0;
};

}  // namespace plx::setup_testing
