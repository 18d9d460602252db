// A program of the machine shows the test page in a framework window that embeds the window core: in the UI
// language it is given (1037 writes right to left and mirrors the page's sheet, so the box moves to the other
// side), with the system DPI of the machine's display on root and body; `machine screenshot` takes its
// picture and `machine click WINDOW '#ok'` reaches the core, whose command the program prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/inspection/window_pictures.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/window_peer.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

using plx::platform::picture;
using plx::testing::run_machine_tool;

struct peer_case {
  const wchar_t* language;
  int dpi;
  const char* root;  // the root line the peer prints
  const char* body;
};

class window_peer_test : public ::testing::TestWithParam<peer_case> {
 protected:
  void SetUp() override {
    plx::platform::machine_profile profile;
    plx::testing::small_display(profile, 640, 480);
    profile.document["display"]["dpi"] = GetParam().dpi;
    machine_ = std::make_unique<plx::testing::temp_machine>(profile);
    plx::ui_testing::install_ui_modules(*machine_);
    plx::testing::install_peer(machine_->host_c("Test/ui_core_peer.exe"), "ui_core_peer");
  }
  void TearDown() override { machine_.reset(); }
  // The blue box's columns in the row through its middle.
  static std::pair<int, int> box_columns(const picture& p, int row) {
    int first = -1, last = -1;
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, row) == 0xFF3060C0u) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
  std::unique_ptr<plx::testing::temp_machine> machine_;
};

TEST_P(window_peer_test, ThePageShowsLocalisedAndAClickOnOkReachesTheCore) {
  const peer_case& c = GetParam();
  plx::testing::window_peer peer(*machine_, L"ui_core_peer", c.language, c.language);
  EXPECT_EQ(peer.next_lines(3, 120000),
            (std::vector<std::string>{"attach 0", c.root, c.body}));

  const std::string file = (machine_->root() / "peer.png").string();
  std::string out;
  ASSERT_EQ(run_machine_tool("screenshot 'ui core peer' '" + file + "'", &out), 0) << out;
  picture p;
  ASSERT_TRUE(plx::platform::read_png(file, p));
  EXPECT_EQ(p.width, 400);
  EXPECT_EQ(p.height, 260);
  // The box of the page's sheet: 220 pixels from the left, or mirrored from the right.
  int row = -1;
  for (int y = 0; y < p.height && row < 0; ++y)
    if (box_columns(p, y).first >= 0) row = y + 10;
  ASSERT_GE(row, 0) << "no box in the picture";
  const auto [first, last] = box_columns(p, row);
  EXPECT_EQ(last - first + 1, 140);
  if (std::wstring(c.language) == L"1037") EXPECT_LT(first, 100) << "mirrored: the box sits on the left";
  else EXPECT_GE(first, 220) << "the box keeps its left margin";
  if (const char* keep = std::getenv("PLX_KEEP_UI_PEER_PICTURE"))
    std::filesystem::copy_file(file, std::string(keep) + "-" + std::to_string(c.dpi) + ".png",
                               std::filesystem::copy_options::overwrite_existing);

  ASSERT_EQ(run_machine_tool("click 'ui core peer' '#ok'", &out), 0) << out;
  EXPECT_EQ(peer.next_lines(1, 120000), (std::vector<std::string>{"command app:ok_pressed"}));
}

INSTANTIATE_TEST_SUITE_P(
    LanguagesAndDpi, window_peer_test,
    ::testing::Values(
        peer_case{L"1033", 96, "root dir=ltr lang=1033 dpi=96 dpi_step=100%", "body dpi=96 dpi_step=100%"},
        peer_case{L"1031", 120, "root dir=ltr lang=1031 dpi=120 dpi_step=100%", "body dpi=120 dpi_step=100%"},
        peer_case{L"1037", 144, "root dir=rtl lang=1037 dpi=144 dpi_step=200%", "body dpi=144 dpi_step=200%"}));

}  // namespace
