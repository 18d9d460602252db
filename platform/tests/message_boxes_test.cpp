#include <string>

#include <gtest/gtest.h>

#include "platform/message_boxes.h"
#include "platform/processes.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::message_box_record;

class MessageBoxes : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = machine_test::profile();
    p.document["message_boxes"]["Continue?"] = IDNO;
    return p;
  }
};

TEST_F(MessageBoxes, ScriptedAnswersElseTheFirstButtonAndEveryBoxRecorded) {
  EXPECT_EQ(MessageBoxW(nullptr, L"Continue?", L"Setup", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, L"Disk error", L"Setup", MB_ABORTRETRYIGNORE), IDABORT);
  EXPECT_EQ(MessageBoxW(nullptr, L"Replace?", nullptr, MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, L"Failed \u00e9", L"x", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, L"x", MB_OK | MB_ICONERROR), IDOK);
  const DWORD self = GetCurrentProcessId();
  EXPECT_EQ(plx::platform::recorded_message_boxes(),
            (std::vector<message_box_record>{{self, L"Setup", L"Continue?", 36},
                                             {self, L"Setup", L"Disk error", 2},
                                             {self, L"", L"Replace?", 3},
                                             {self, L"x", L"Failed \u00e9", 5},
                                             {self, L"x", L"", 16}}));
}

}  // namespace
