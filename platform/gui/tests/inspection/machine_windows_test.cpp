// The `machine` window commands against a peer program's windows: listing, pictures (decoded back), clicks
// and keys that reach the peer, the inspector, a stopped peer's last picture and the bad-input errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/inspection/window_pictures.h"
#include "platform/windows.h"
#include "tests/support/hard_kill.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/window_peer.h"

namespace {

using plx::platform::picture;
using plx::testing::run_machine_tool;

constexpr std::uint32_t k_red = 0xFFFF0000u;
constexpr std::uint32_t k_white = 0xFFFFFFFFu;
constexpr std::uint32_t k_blue = 0xFF0000FFu;
constexpr std::uint32_t k_green = 0xFF00A000u;
constexpr std::uint32_t k_frame_border = 0xFF606060u;
constexpr std::uint32_t k_frame_face = 0xFFF0F0F0u;
constexpr std::uint32_t k_caption = 0xFF0054A6u;

// A picture_peer of the machine.
class picture_peer : public plx::testing::window_peer {
 public:
  picture_peer(const plx::testing::temp_machine& m, const std::wstring& mode, const std::wstring& n)
      : window_peer(m, L"picture_peer", mode, n) {}
};

class MachineWindows : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Test/picture_peer.exe"), "picture_peer");
  }
  // The PNG the tool writes of `window` ("" for the screen).
  picture screenshot(const std::string& window) {
    const std::string file = (machine().root() / "shot.png").string();
    std::string out;
    EXPECT_EQ(run_machine_tool("screenshot " + window + " '" + file + "'", &out), 0) << out;
    picture p;
    EXPECT_TRUE(plx::platform::read_png(file, p)) << out;
    return p;
  }
  // The handle `machine windows` lists for the peer's window of `class_name`, as PROCESS:HANDLE.
  std::string listed(const picture_peer& peer, const std::string& class_name, std::string* row = nullptr) {
    std::string out;
    EXPECT_EQ(run_machine_tool("windows", &out), 0);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string handle, pid;
      fields >> handle >> pid;
      if (pid == peer.pid() && line.find(" " + class_name + " ") != std::string::npos) {
        if (row) *row = line;
        return pid + ":" + handle;
      }
    }
    ADD_FAILURE() << "not listed: " << class_name << "\n" << out;
    return "";
  }
};

TEST_F(MachineWindows, ScreenshotShowsWhatThePeerPaintedAndInputReachesIt) {
  picture_peer peer(machine(), L"framed", L"0");
  const std::vector<std::string> first = peer.next_lines(1);
  ASSERT_EQ(first.size(), 1u);
  int cx = 0, cy = 0, text_cx = 0, text_cy = 0;
  ASSERT_EQ(std::sscanf(first[0].c_str(), "client %d %d text %d %d", &cx, &cy, &text_cx, &text_cy), 4) << first[0];
  ASSERT_GT(text_cx, 0);
  ASSERT_GT(text_cy, 0);
  std::string row;
  const std::string window = listed(peer, "CPictureFramed", &row);
  EXPECT_NE(row.find("(50,40)-(350,240)"), std::string::npos) << row;

  const picture p = screenshot(window);
  ASSERT_EQ(p.width, 300);
  ASSERT_EQ(p.height, 200);
  // Red exactly where the peer painted it, white around.
  for (int y = 20; y < 60; ++y) {
    for (int x = 20; x < 80; ++x) ASSERT_EQ(p.at(cx + x, cy + y), k_red) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{19, 20}, std::pair{80, 20}, std::pair{20, 19}, std::pair{20, 60}}) {
    EXPECT_EQ(p.at(cx + x, cy + y), k_white) << x << "," << y;
  }
  // The child's own painting at its place: the blue rectangle, and its black text only inside the text's extent.
  EXPECT_EQ(p.at(cx + 110, cy + 110), k_blue);
  EXPECT_EQ(p.at(cx + 129, cy + 129), k_blue);
  EXPECT_EQ(p.at(cx + 130, cy + 130), k_white);
  const RECT text{cx + 140, cy + 112, cx + 140 + text_cx, cy + 112 + text_cy};
  int dark = 0, stray = 0;
  for (int y = cy + 100; y < cy + 140; ++y) {
    for (int x = cx + 131; x < cx + 250; ++x) {
      const std::uint32_t v = p.at(x, y);
      const bool is_dark = ((v >> 16) & 0xFF) < 128 && ((v >> 8) & 0xFF) < 128 && (v & 0xFF) < 128;
      const POINT at{x, y};
      if (PtInRect(&text, at)) {
        dark += is_dark;
      } else {
        stray += v != k_white;
      }
    }
  }
  EXPECT_GT(dark, 10) << "the child's text is drawn";
  EXPECT_EQ(stray, 0) << "nothing is drawn outside the text's extent";
  // The frame DefWindowProcW draws: the border, the face beside the client area and the caption bar with the
  // window's text in white.
  EXPECT_EQ(p.at(0, 0), k_frame_border);
  EXPECT_EQ(p.at(299, 199), k_frame_border);
  ASSERT_GE(cx, 2) << "a thick frame";
  EXPECT_EQ(p.at(cx - 1, cy + 100), k_frame_face);
  EXPECT_EQ(p.at(cx + 280, cy - 2), k_caption);
  int caption_text = 0;
  for (int y = 1; y < cy; ++y) {
    for (int x = cx; x < cx + 120; ++x) caption_text += (p.at(x, y) & 0xFF) > 200;  // the caption's blue is 0xA6
  }
  EXPECT_GT(caption_text, 10) << "the caption shows the window's text";

  std::string out;
  ASSERT_EQ(run_machine_tool("click " + window + " 105 106", &out), 0) << out;
  EXPECT_EQ(peer.next_lines(2), (std::vector<std::string>{"child WM_LBUTTONDOWN 5 6", "child WM_LBUTTONUP 5 6"}));
  ASSERT_EQ(run_machine_tool("key " + window + " 'a+b!{ENTER}'", &out), 0) << out;
  EXPECT_EQ(peer.next_lines(4), (std::vector<std::string>{"child WM_CHAR 97", "child WM_CHAR 66", "child WM_CHAR 33",
                                                           "child WM_CHAR 13"}));
  listed(peer, "CPictureFramed", &row);
  std::istringstream fields(row);
  std::string handle, pid, visible, foreground;
  fields >> handle >> pid >> visible >> foreground;
  EXPECT_EQ(visible, "yes") << row;
  EXPECT_EQ(foreground, "yes") << "the clicked window is the foreground: " << row;

  // The screen: the desktop with the window over it at its place.
  const picture screen = screenshot("");
  EXPECT_EQ(screen.at(50 + cx + 20, 40 + cy + 20), k_red);
  const picture desktop = plx::platform::desktop_picture(RECT{0, 0, 10, 10});
  EXPECT_EQ(screen.at(5, 5), desktop.at(5, 5));
}

TEST_F(MachineWindows, RoundWindowShowsTheDesktopInItsCornersAndAnswersItsInspector) {
  picture_peer peer(machine(), L"round", L"1");
  const std::string window = listed(peer, "CPictureRound");
  const picture p = screenshot(window);
  ASSERT_EQ(p.width, 200);
  ASSERT_EQ(p.height, 100);
  const picture desktop = plx::platform::desktop_picture(RECT{60, 60, 260, 160});
  for (auto [x, y] : {std::pair{0, 0}, std::pair{199, 0}, std::pair{0, 99}, std::pair{199, 99}}) {
    EXPECT_NE(p.at(x, y), k_green) << x << "," << y;
    EXPECT_EQ(p.at(x, y), desktop.at(x, y)) << "the desktop shows in corner " << x << "," << y;
  }
  EXPECT_EQ(p.at(100, 50), k_green);

  std::string out;
  ASSERT_EQ(run_machine_tool("dump CPictureRound", &out), 0) << out;
  EXPECT_EQ(out, "round window\n");
  ASSERT_EQ(run_machine_tool("click " + window + " '#middle'", &out), 0) << out;
  EXPECT_EQ(peer.next_lines(2), (std::vector<std::string>{"round WM_LBUTTONDOWN 100 50", "round WM_LBUTTONUP 100 50"}));
  ASSERT_EQ(run_machine_tool("click " + window + " 30 40 --right", &out), 0) << out;
  EXPECT_EQ(peer.next_lines(2), (std::vector<std::string>{"round WM_RBUTTONDOWN 30 40", "round WM_RBUTTONUP 30 40"}));
  ASSERT_EQ(run_machine_tool("click " + window + " 31 41 --double", &out), 0) << out;
  EXPECT_EQ(peer.next_lines(4), (std::vector<std::string>{"round WM_LBUTTONDOWN 31 41", "round WM_LBUTTONUP 31 41",
                                                           "round WM_LBUTTONDBLCLK 31 41", "round WM_LBUTTONUP 31 41"}));
  EXPECT_EQ(run_machine_tool("click " + window + " '#nothing'", &out), 1);
  EXPECT_EQ(out, "ERROR: the window shows nothing the query names\n");
  ASSERT_EQ(run_machine_tool("key " + window + " '{ALT}'", &out), 0) << out;
  EXPECT_EQ(peer.next_lines(2), (std::vector<std::string>{"round WM_SYSKEYDOWN 18", "round WM_SYSKEYUP 18"}));
}

TEST_F(MachineWindows, BadInputGetsClearErrors) {
  std::string out;
  EXPECT_EQ(run_machine_tool("screenshot CNoSuchWindow '" + (machine().root() / "x.png").string() + "'", &out), 1);
  EXPECT_EQ(out, "ERROR: no such window\n");
  EXPECT_EQ(run_machine_tool("screenshot", &out), 2) << "usage";
  EXPECT_EQ(run_machine_tool("key CNoSuchWindow '{NOPE}'", &out), 1);
  EXPECT_EQ(out, "ERROR: the keys cannot be typed\n");
  EXPECT_EQ(run_machine_tool("click --help", &out), 0);
  EXPECT_NE(out.find("machine click WINDOW X Y"), std::string::npos);

  // A hidden window of this process: the tool needs nothing of this thread to refuse it.
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.lpszClassName = L"CHiddenOne";
  RegisterClassW(&c);
  ASSERT_TRUE(CreateWindowExW(0, L"CHiddenOne", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(run_machine_tool("screenshot CHiddenOne '" + (machine().root() / "x.png").string() + "'", &out), 1);
  EXPECT_EQ(out, "ERROR: the window is not visible\n");
  EXPECT_EQ(run_machine_tool("dump CHiddenOne", &out), 1);

  picture_peer peer(machine(), L"round", L"2");
  ASSERT_TRUE(plx::testing::kill_hard(peer.process()));
  EXPECT_EQ(run_machine_tool("screenshot CPictureRound '" + (machine().root() / "x.png").string() + "'", &out), 1);
  EXPECT_EQ(out, "ERROR: the window's process is gone\n");
}

TEST_F(MachineWindows, FramedWindowWithoutAnInspectorSaysSo) {
  picture_peer peer(machine(), L"framed", L"3");
  std::string out;
  EXPECT_EQ(run_machine_tool("dump CPictureFramed", &out), 1);
  EXPECT_EQ(out, "ERROR: the window has no inspector\n");
}

// A machine whose clock runs fast, so that the unanswered request gives up at once.
class StoppedPeer : public MachineWindows {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
};

TEST_F(StoppedPeer, StillGivesItsLastPicture) {
  picture_peer peer(machine(), L"framed", L"4");
  const std::vector<std::string> first = peer.next_lines(1);
  int cx = 0, cy = 0;
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(std::sscanf(first[0].c_str(), "client %d %d", &cx, &cy), 2);
  ASSERT_TRUE(plx::testing::suspend_hard(peer.process()));
  const picture p = screenshot("CPictureFramed");
  ASSERT_TRUE(plx::testing::resume_hard(peer.process()));
  ASSERT_EQ(p.width, 300);
  EXPECT_EQ(p.at(cx + 20, cy + 20), k_red);
  EXPECT_EQ(p.at(cx + 110, cy + 110), k_blue);
}

}  // namespace
