/*
 * Checks how MessageBoxW is answered when no user is there to click. The fixture's profile maps a
 * box's text to one button or to a list of them, a text without an entry gets the box's first
 * button, and every box is kept in a record that the tests read back.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/gui/dialogs/message_boxes.h"
#include "platform/processes/processes.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::message_box_record;

class MessageBoxes : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = machine_test::profile();
    // The key is the box's text; caption and style play no part in the choice.
    p.document["message_boxes"]["Continue?"] = IDNO;
    Json::Value turns(Json::arrayValue);
    turns.append(IDRETRY);
    turns.append(IDRETRY);
    turns.append(IDIGNORE);
    p.document["message_boxes"]["Device busy"] = turns;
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
  // Null captions and texts are recorded as empty strings. The last value is the style as passed:
  // MB_YESNO | MB_ICONQUESTION is 4 + 32 = 36.
  EXPECT_EQ(plx::platform::recorded_message_boxes(),
            (std::vector<message_box_record>{{self, L"Setup", L"Continue?", 36},
                                             {self, L"Setup", L"Disk error", 2},
                                             {self, L"", L"Replace?", 3},
                                             {self, L"x", L"Failed \u00e9", 5},
                                             {self, L"x", L"", 16}}));
}

TEST_F(MessageBoxes, AListAnswersTheBoxesOfItsTextInTurnAndRepeatsItsLast) {
  std::vector<int> answers;
  // One box more than the list has answers, so the fourth shows the repeat. Two boxes a turn make
  // the 8 records.
  for (int i = 0; i < 4; ++i) {
    answers.push_back(MessageBoxW(nullptr, L"Device busy", L"Setup", MB_ABORTRETRYIGNORE));
    // Other texts in between do not use up the list.
    EXPECT_EQ(MessageBoxW(nullptr, L"Continue?", L"Setup", MB_YESNO), IDNO);
  }
  EXPECT_EQ(answers, (std::vector<int>{IDRETRY, IDRETRY, IDIGNORE, IDIGNORE}));
  EXPECT_EQ(plx::platform::recorded_message_boxes().size(), 8u);
}

}  // namespace
