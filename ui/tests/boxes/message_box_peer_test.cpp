// A program of the machine asks a yes-or-no question through the framework message box: `machine windows`
// lists the box, `machine screenshot` takes its picture, and a click on Yes, Esc (although no Cancel button
// shows) or Enter (the default button) ends the program with the box's answer as its exit code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/inspection/window_pictures.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/window_peer.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

using plx::testing::run_machine_tool;

class MessageBoxPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    plx::platform::machine_profile profile;
    plx::testing::small_display(profile, 800, 600);
    machine_ = std::make_unique<plx::testing::temp_machine>(profile);
    plx::ui_testing::install_ui_modules(*machine_);
    plx::testing::install_peer(machine_->host_c("Test/message_box_peer.exe"), "message_box_peer");
  }
  void TearDown() override { machine_.reset(); }
  // The peer's exit code once it ended.
  static DWORD exit_code(plx::testing::window_peer& peer) {
    EXPECT_EQ(WaitForSingleObject(peer.process(), 120000), WAIT_OBJECT_0) << "the box did not end";
    DWORD code = 0;
    GetExitCodeProcess(peer.process(), &code);
    return code;
  }
  std::unique_ptr<plx::testing::temp_machine> machine_;
};

TEST_F(MessageBoxPeer, TheListedBoxShowsTheQuestionAndAClickOnYesAnswersSix) {
  plx::testing::window_peer peer(*machine_, L"message_box_peer", L"0", L"1");
  EXPECT_EQ(peer.next_lines(1, 120000), (std::vector<std::string>{"shown"}));

  std::string out;
  ASSERT_EQ(run_machine_tool("windows", &out), 0) << out;
  EXPECT_NE(out.find("Peer question"), std::string::npos) << out;

  const std::string file = (machine_->root() / "box.png").string();
  ASSERT_EQ(run_machine_tool("screenshot 'Peer question' '" + file + "'", &out), 0) << out;
  plx::platform::picture p;
  ASSERT_TRUE(plx::platform::read_png(file, p));
  EXPECT_GT(p.width, 150);
  EXPECT_GT(p.height, 60);
  // The caption's colour across the top rows of the picture.
  EXPECT_EQ(p.at(3, 2), 0xFF203060u);
  if (const char* keep = std::getenv("PLX_KEEP_UI_PEER_PICTURE"))
    std::filesystem::copy_file(file, std::string(keep) + "-message-box.png",
                               std::filesystem::copy_options::overwrite_existing);

  ASSERT_EQ(run_machine_tool("click 'Peer question' '#yes'", &out), 0) << out;
  EXPECT_EQ(exit_code(peer), static_cast<DWORD>(IDYES));
  EXPECT_EQ(peer.next_lines(1), (std::vector<std::string>{"result 6"}));
}

TEST_F(MessageBoxPeer, EscCancelsAndEnterPressesTheDefaultButton) {
  struct row {
    const wchar_t* default_button;
    const char* keys;
    DWORD code;
  };
  const row rows[] = {
      {L"0", "{ESC}", IDCANCEL},   // no Cancel button shows
      {L"0", "{ENTER}", IDYES},    // the first button is the default
      {L"7", "{ENTER}", IDNO},     // the caller's default
  };
  int n = 2;
  for (const row& r : rows) {
    plx::testing::window_peer peer(*machine_, L"message_box_peer", r.default_button, std::to_wstring(n++));
    EXPECT_EQ(peer.next_lines(1, 120000), (std::vector<std::string>{"shown"}));
    std::string out;
    ASSERT_EQ(run_machine_tool(std::string("key 'Peer question' ") + r.keys, &out), 0) << out;
    EXPECT_EQ(exit_code(peer), r.code) << r.keys;
  }
}

}  // namespace
