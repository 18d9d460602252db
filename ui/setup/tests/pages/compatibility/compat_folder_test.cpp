// The compatibility page's fixes in place: a refused folder on the disk-space issue names the first reason
// that applies and runs no checks, an accepted one is stored and the checks run again; a case-sensitive folder
// that still is one is stored without a box and the issue comes back; the Recycle Bin of every drive is
// emptied; the list of installed programs is the control panel by its full path; the support link opens the
// browser.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine/machine.h"
#include "platform/shell/recycle_bin.h"
#include "tests/support/case_sensitive_dirs.h"
#include "tests/support/program_standin.h"
#include "tests/support/shell_standins.h"
#include "ui/setup/tests/pages/compatibility/compat_page_fixture.h"
#include "ui/setup/tests/support/browser_links.h"

namespace {

using plx::setup_testing::compat_issue;
using plx::setup_testing::open_box;

class CompatibilityFolder : public plx::setup_testing::compat_page_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = compat_page_test::profile();
    p.drives = {L'C', L'D'};
    return p;
  }
};

TEST_F(CompatibilityFolder, ARefusedFolderNamesItsFirstReasonAndAnAcceptedOneIsStoredAndChecked) {
  std::filesystem::create_directories(machine().host_c("Full"));
  std::ofstream(machine().host_c("Full/file.txt")) << "x";
  const struct {
    const wchar_t* folder;
    const char* second_line;
  } refused[] = {{L"C:", "(The path is invalid)"},
                 {L"C:\\Windows\\Dorad", "(The directory cannot be used as an installation folder)"},
                 {L"C:\\Full", "(The directory is not empty)"}};
  checker->script({compat_issue(2, 2, L"Not enough disk space")}, {{}});
  std::vector<std::optional<open_box>> boxes;
  std::vector<bool> marked;
  int starts_after_refusals = -1;
  bool empty_bin_shown = false;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    empty_bin_shown = shown(L"empty_bin");
    for (const auto& r : refused) {
      set_value(L"dest_path", r.folder);
      person_click(L"next");
      boxes.push_back(open_question());
      if (!boxes.back()) break;
      EXPECT_TRUE(plx::setup_testing::press_button(*boxes.back(), L"ok"));
      EXPECT_TRUE(eventually([&] { return window()->ModalDialog() == nullptr; }));
      marked.push_back(has(L"dest_path", "invalid_value"));
    }
    starts_after_refusals = checker->starts();
    set_value(L"dest_path", L"C:\\Program Files\\Elsewhere");
    engine_click(L"next");
  });
  EXPECT_TRUE(empty_bin_shown);
  ASSERT_EQ(boxes.size(), std::size(refused));
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(boxes[i]) << "no folder error";
    EXPECT_EQ(boxes[i]->title, L"Error");
    EXPECT_EQ(boxes[i]->text, L"Dorad cannot be installed into the folder you entered.");
    EXPECT_NE(boxes[i]->text_small_html.find(refused[i].second_line), std::string::npos) << boxes[i]->text_small_html;
    EXPECT_TRUE(marked[i]);
  }
  EXPECT_EQ(starts_after_refusals, 0) << "a refused folder runs no checks";
  EXPECT_EQ(answer, plx::mervik::kGuiNext);
  EXPECT_EQ(storage.program_folder, L"C:\\Program Files\\Elsewhere");
  EXPECT_EQ(checker->starts(), 1);
}

TEST_F(CompatibilityFolder, AStillCaseSensitiveFolderIsStoredWithoutABoxAndTheIssueComesBack) {
  std::filesystem::create_directories(machine().host_c("Exact"));
  ASSERT_TRUE(plx::testing::mark_case_sensitive(L"C:\\Exact"));
  storage.program_folder = L"C:\\Other";
  const CompIssue issue = compat_issue(7, 2, L"The folder is case-sensitive");
  checker->script({issue}, {{issue}});
  bool path_line_shown = true, empty_bin_shown = true, box_opened = false;
  std::wstring after;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    path_line_shown = shown(L"txt_path_pre");
    empty_bin_shown = shown(L"empty_bin");
    set_value(L"dest_path", L"C:\\Exact");
    person_click(L"next");
    EXPECT_TRUE(eventually([&] { return checker->starts() == 1 || window()->ModalDialog() != nullptr; }))
        << "the checks never ran again";
    box_opened = window()->ModalDialog() != nullptr;
    if (box_opened) {
      if (const std::optional<open_box> box = open_question()) plx::setup_testing::press_button(*box, L"ok");
      EXPECT_TRUE(eventually([&] { return window()->ModalDialog() == nullptr; }));
    }
    after = text(L"description");
    engine_click(L"cancel");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiCancel);
  EXPECT_FALSE(path_line_shown) << "kind 7 asks for no other path";
  EXPECT_FALSE(empty_bin_shown);
  EXPECT_FALSE(box_opened);
  EXPECT_EQ(checker->starts(), 1);
  EXPECT_EQ(storage.program_folder, L"C:\\Exact");
  EXPECT_EQ(after, L"The folder is case-sensitive");
}

TEST_F(CompatibilityFolder, TheRecycleBinOfEveryDriveIsEmptied) {
  for (const wchar_t drive : {L'C', L'D'}) {
    const std::filesystem::path bin = plx::platform::current_machine().drive_root(drive) / "$Recycle.Bin" / "S-1-5-21";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "$R0001.dat") << "deleted";
  }
  checker->script({compat_issue(2, 2, L"Not enough disk space")});
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    engine_click(L"txt_empty_recycle_bin");
    engine_click(L"cancel");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiCancel);
  for (const wchar_t drive : {L'C', L'D'})
    EXPECT_TRUE(std::filesystem::is_empty(plx::platform::current_machine().drive_root(drive) / "$Recycle.Bin"));
  const auto calls = plx::platform::recorded_shell_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].call, "SHEmptyRecycleBinW");
  EXPECT_EQ(calls[0].root, "") << "every drive";
  EXPECT_EQ(calls[0].flags, 0u) << "with the shell's confirmation and progress";
}

TEST_F(CompatibilityFolder, InstalledProgramsStartTheControlPanelOnceByItsFullPath) {
  plx::testing::install_control_panel_standin();
  // A command processor would be the wrong road: it must never run.
  plx::testing::install_program_standin(L"C:\\Windows\\System32\\cmd.exe");
  checker->script({compat_issue(20, 3, L"Another product is installed",
                                L"Remove it from <a id=\"other_px_action\" href=\"\">Programs and Features</a>.")});
  const HANDLE ran = plx::testing::control_panel_standin_ran_event();
  ASSERT_NE(ran, nullptr);
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    engine_click(L"other_px_action");
    EXPECT_EQ(WaitForSingleObject(ran, plx::setup_testing::k_gui_wait), WAIT_OBJECT_0);
    engine_click(L"cancel");
  });
  CloseHandle(ran);
  EXPECT_EQ(answer, plx::mervik::kGuiCancel) << "the link gave no answer of its own";
  EXPECT_EQ(plx::testing::control_panel_standin_runs(),
            (std::vector<std::wstring>{L"C:\\Windows\\System32\\control.exe appwiz.cpl"}));
  EXPECT_TRUE(plx::testing::program_standin_runs(L"cmd.exe").empty());
}

TEST_F(CompatibilityFolder, TheSupportLinkOpensTheSupportSite) {
  plx::setup_testing::browser_links browser;
  browser.install();
  checker->script({compat_issue(20, 3, L"Something is broken", L"", L"Ask <a id=\"support_link\" href=\"\">support</a>.")});
  std::vector<std::wstring> links;
  const std::int32_t answer = show_and_wait(plx::mervik::kPageCompatibility, [&] {
    links = browser.opened_by([&] { engine_click(L"support_link"); }, 1,
                              [&](const std::wstring& link) { gui([&] { app()->OpenUrl(link); }); });
    engine_click(L"cancel");
  });
  EXPECT_EQ(answer, plx::mervik::kGuiCancel);
  EXPECT_EQ(links, (std::vector<std::wstring>{PxBehav_Compatibility::kSupportUrl}));
}

}  // namespace
