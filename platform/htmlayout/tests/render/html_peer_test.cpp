// A peer program shows a page in a view window of another process: `machine screenshot` writes the laid-out
// page as a PNG, `machine dump` lists the tree with the access keys, the texts and the boxes, and `machine
// click WINDOW '#next'` clicks the middle of the element the selector finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/inspection/window_pictures.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/window_peer.h"

namespace {

using plx::platform::picture;
using plx::testing::run_machine_tool;

class html_peer_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_file(machine(), PLX_HTMLAYOUT_DLL, "Windows\\System32\\HTMLayout.dll");
    plx::testing::install_peer(machine().host_c("Test/html_peer.exe"), "html_peer");
  }
  // The line of `machine dump` for the element whose tag and id begin it ("button#next").
  static std::string dump_line(const std::string& dump, const std::string& start) {
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find_first_not_of(' ');
      if (at != std::string::npos && line.compare(at, start.size(), start) == 0) return line.substr(at);
    }
    return "";
  }
};

TEST_F(html_peer_test, ScreenshotDumpAndClickShowAndReachThePage) {
  plx::testing::window_peer peer(machine(), L"html_peer", L"page", L"html");
  // The tree with each element's box, the frame's document among it.
  std::string dump;
  ASSERT_EQ(run_machine_tool("dump CHtmlPeer", &dump), 0) << dump;
  const std::string next = dump_line(dump, "button#next");
  ASSERT_FALSE(next.empty()) << dump;
  int l = 0, t = 0, r = 0, b = 0;
  ASSERT_EQ(std::sscanf(next.substr(next.rfind('(')).c_str(), "(%d,%d,%d,%d)", &l, &t, &r, &b), 4) << next;
  EXPECT_EQ(r - l, 82);  // 80 pixels and its border
  EXPECT_EQ(b - t, 26);
  EXPECT_NE(dump_line(dump, "widget#agree").find(":checked"), std::string::npos) << dump;
  EXPECT_NE(next.find(" accesskey=N \"Next\" ("), std::string::npos) << "the key a person types for it: " << next;
  EXPECT_NE(dump_line(dump, "div#caption").find("(12,12,"), std::string::npos) << dump;
  // What a person reads: each element's own text, quoted before its box (the button's above); the row's text is
  // its label's.
  EXPECT_NE(dump_line(dump, "label").find("\"I accept the licence terms\""), std::string::npos) << dump;
  EXPECT_EQ(dump_line(dump, "div.row").find('"'), std::string::npos) << dump;
  EXPECT_EQ(dump_line(dump, "head").substr(0, 14), "head (no box)") << dump;
  EXPECT_EQ(dump_line(dump, "frame#main_frame").substr(0, 35), "frame#main_frame (0,0,360,200)") << dump;

  // The picture: the Next button's blue face where the dump places it, the page's white elsewhere.
  const std::string file = (machine().root() / "page.png").string();
  std::string out;
  ASSERT_EQ(run_machine_tool("screenshot CHtmlPeer '" + file + "'", &out), 0) << out;
  picture p;
  ASSERT_TRUE(plx::platform::read_png(file, p));
  ASSERT_EQ(p.width, 360);
  ASSERT_EQ(p.height, 200);
  EXPECT_EQ(p.at(l + 3, t + 3), 0xFF4070D0u);
  EXPECT_EQ(p.at(l, t + 10), 0xFF204080u);  // its solid border
  EXPECT_EQ(p.at(350, 190), 0xFFFFFFFFu);
  int light = 0;  // the white label text on the button
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x)
      if ((p.at(x, y) & 0xFF) > 0xE0 && ((p.at(x, y) >> 16) & 0xFF) > 0xE0) ++light;
  EXPECT_GT(light, 10);
  if (const char* keep = std::getenv("PLX_KEEP_PAGE_PICTURE")) std::filesystem::copy_file(file, keep,
      std::filesystem::copy_options::overwrite_existing);

  ASSERT_EQ(run_machine_tool("click CHtmlPeer '#nothing'", &out), 1);
  ASSERT_EQ(run_machine_tool("click CHtmlPeer '#next'", &out), 0) << out;
}

TEST_F(html_peer_test, AClickOnNextReachesItsBehaviour) {
  plx::testing::window_peer peer(machine(), L"html_peer", L"page", L"html");
  std::string out;
  ASSERT_EQ(run_machine_tool("click CHtmlPeer '#next'", &out), 0) << out;
  // The press reaches the behaviour, then the release and the click (once each, until the click).
  std::vector<std::string> seen;
  while (std::find(seen.begin(), seen.end(), "click #next") == seen.end()) {
    const std::vector<std::string> more = peer.next_lines(1, 120000);
    if (more.empty()) break;  // the peer ended, or the click never came
    seen.insert(seen.end(), more.begin(), more.end());
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].substr(0, 11), "mouse down ");
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& l) { return l.rfind("mouse up ", 0) == 0; }),
            1);
  EXPECT_EQ(seen.back(), "click #next");
}

}  // namespace
