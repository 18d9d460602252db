// The application base's default start-up in a peer process: bound to the engine library named by its path
// (or found by the standard search), with the framework's three behaviours; without an engine the process shows
// the fatal box and ends with 666.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/wide.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "tests/support/program_output.h"
#include "ui/app/px_app.h"
#include "ui/tests/support/ui_test_module.h"

namespace {

constexpr const wchar_t* k_peer = L"\"C:\\Program Files\\Test\\app_peer.exe\"";

class AppStartupTest : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Test/app_peer.exe"), "app_peer");
  }
};

// Where the engine library lies, which path the application is given, and how the start-up ends.
struct startup_case {
  const char* engine_at;   // null: nowhere on the machine
  const wchar_t* path;     // the constructor's argument
  bool starts;
};

TEST_F(AppStartupTest, TheStartUpBindsTheEngineOrEndsWithTheFatalBox) {
  const startup_case cases[] = {
      {nullptr, L"", false},
      {nullptr, L"C:\\Engine\\HTMLayout.dll", false},
      // Outside the standard search: only the path finds it.
      {"Engine\\HTMLayout.dll", L"", false},
      {"Engine\\HTMLayout.dll", L"C:\\Engine\\HTMLayout.dll", true},
      {"Windows\\System32\\HTMLayout.dll", L"", true},
  };
  for (const startup_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "engine at " << (c.engine_at ? c.engine_at : "none") << ", path '"
                                    << plx::platform::to_utf8(c.path) << "'");
    std::error_code ignored;
    std::filesystem::remove(machine().host_c("Engine/HTMLayout.dll"), ignored);
    std::filesystem::remove(machine().host_c("Windows/System32/HTMLayout.dll"), ignored);
    if (c.engine_at) plx::testing::install_file(machine(), PLX_HTMLAYOUT_DLL, c.engine_at);
    const std::size_t boxes_before = plx::platform::recorded_message_boxes().size();

    std::wstring command = k_peer;
    if (*c.path) command += L" \"" + std::wstring(c.path) + L"\"";
    const plx::testing::program_output run = plx::testing::run_program(command);
    ASSERT_TRUE(run.started);

    const auto boxes = plx::platform::recorded_message_boxes();
    if (!c.starts) {
      EXPECT_EQ(run.exit_code, 666u);
      EXPECT_EQ(run.text.find("started"), std::string::npos) << "the process ends inside the start-up";
      ASSERT_EQ(boxes.size(), boxes_before + 1);
      EXPECT_EQ(boxes.back().text, kPxEngineMissingText);
      EXPECT_EQ(boxes.back().caption, L"");
      EXPECT_EQ(boxes.back().type, MB_ICONERROR);
      continue;
    }
    EXPECT_EQ(run.exit_code, 1u) << run.text;
    EXPECT_EQ(run.text,
              "started\nbehaviour accesskeys 0x52\nbehaviour PxBehav_IAccFactory 0x105\n"
              "behaviour PxBehav_ProgressAnim 0x310\n");
    EXPECT_EQ(boxes.size(), boxes_before);
  }
}

}  // namespace
