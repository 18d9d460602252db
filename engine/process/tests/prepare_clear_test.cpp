// The clear tool's start modes before the clear operation: safe mode, the questions with GUI, the options of a
// silent start, against the result, the boot-entry and RunOnce calls and the restart flags.
#include <gtest/gtest.h>

#include "engine/process/tests/prepare_fixture.h"
#include "products/identity/this_product.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using namespace testing;

constexpr std::uint32_t kCannotContinue = 0xA003;

struct clear_case {
  const char* name;
  int mode;
  int safe_mode;
  const wchar_t* options;
  int ask, restart;  // the answers to the two questions (0: the first button)
  bool run_once_add;
  std::optional<std::uint32_t> result;
  std::vector<std::string> calls;  // after Initialize
  bool restart_set;
  bool failure_box;
  bool entry_created = true;  // the editor named the new boot entry
};

const std::vector<std::string> kRemoved = {"BootEntryClearDelete", "RunOnceClearRemove"};
const std::vector<std::string> kPrepared14 = {"RunOnceClearAdd", "BootEntryClearCreate"};
const std::vector<std::string> kPrepared15 = {"BootEntryClearCreate", "RunOnceClearAdd"};

const clear_case k_cases[] = {
    {"GuiInSafeMode", 14, 1, L"", 0, 0, true, std::nullopt, kRemoved, false, false},
    {"GuiYesYes", 14, 0, L"", IDYES, IDYES, true, kCannotContinue, kPrepared14, true, false},
    {"GuiYesNo", 14, 0, L"", IDYES, IDNO, true, kCannotContinue, kPrepared14, false, false},
    {"GuiYesRegistrationFails", 14, 0, L"", IDYES, 0, false, std::nullopt,
     {"RunOnceClearAdd", "BootEntryClearDelete", "RunOnceClearRemove"}, false, true},
    {"GuiYesEntryNotCreated", 14, 0, L"", IDYES, 0, true, std::nullopt,
     {"RunOnceClearAdd", "BootEntryClearCreate", "BootEntryClearDelete", "RunOnceClearRemove"}, false, true, false},
    {"GuiNo", 14, 0, L"", IDNO, 0, true, std::nullopt, kRemoved, false, false},
    {"GuiCancel", 14, 0, L"", IDCANCEL, 0, true, kCannotContinue, kRemoved, false, false},
    {"SilentSafemode", 15, 0, L"/safemode", 0, 0, true, kCannotContinue, kPrepared15, false, false},
    {"SilentSafemodeReboot", 15, 0, L"/safemode /reboot", 0, 0, true, kCannotContinue, kPrepared15, true, false},
    {"SilentSafemodeRegistrationFails", 15, 0, L"/safemode", 0, 0, false, kCannotContinue,
     {"BootEntryClearCreate", "RunOnceClearAdd", "BootEntryClearDelete", "RunOnceClearRemove"}, false, false},
    {"SilentSafemodeEntryNotCreated", 15, 0, L"/safemode", 0, 0, true, kCannotContinue, {"BootEntryClearCreate"},
     false, false, false},
    {"SilentSafemodeInSafeMode", 15, 2, L"/safemode", 0, 0, true, std::nullopt, kRemoved, false, false},
    {"SilentNoOptions", 15, 0, L"", 0, 0, true, std::nullopt, kRemoved, false, false},
    {"SilentRebootOnly", 15, 0, L"/reboot", 0, 0, true, std::nullopt, kRemoved, true, false},
};

class ClearModes : public PrepareTest, public ::testing::WithParamInterface<clear_case> {
 protected:
  Json::Value Answers() const override {
    Json::Value answers(Json::objectValue);
    if (GetParam().ask) answers[kAsk] = GetParam().ask;
    if (GetParam().restart) answers[kRestart] = GetParam().restart;
    return answers;
  }
  int SafeMode() const override { return GetParam().safe_mode; }

  static constexpr const char* kAsk =
      "It is recommended to run this tool in Windows Safe Mode. Choose Yes to restart in Safe Mode now, or No to "
      "run the tool now.";
  static constexpr const char* kRestart =
      "The computer will now restart in Windows Safe Mode. Please close all programs before you continue.";
};

TEST_P(ClearModes, ResultCallsAndRestartFlags) {
  const clear_case& c = GetParam();
  ASSERT_EQ(Utf8(10089), kAsk);
  ASSERT_EQ(Utf8(10090), kRestart);
  process().run_once_add = c.run_once_add;
  process().boot_entry_create = c.entry_created;
  // Detection keeps start mode 15 only for the setup builds that handle it.
  if (c.mode == 15) RegisterProduct(nullptr, 1650);
  EXPECT_EQ(Prepare(c.mode, c.options), c.result);
  EXPECT_EQ(process().state().start_mode, c.mode);
  std::vector<std::string> calls = {"Initialize"};
  calls.insert(calls.end(), c.calls.begin(), c.calls.end());
  EXPECT_EQ(process().calls, calls);
  EXPECT_EQ(process().state().IsRebootNeeded(), c.restart_set);
  EXPECT_EQ(process().local_storage()->restart_allowed, c.restart_set);

  const auto boxes = platform::recorded_message_boxes();
  const std::wstring caption = branding::GetThisVavovoravName() + L" Clear";
  std::vector<std::wstring> expected;
  if (c.mode == 14 && c.safe_mode == 0) expected.push_back(String(10089));
  if (c.calls == kPrepared14) expected.push_back(String(10090));
  if (c.failure_box) expected.push_back(String(10091));
  EXPECT_EQ(BoxTexts(), expected);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, caption);
    EXPECT_EQ(box.type, box.text == String(10091) ? 16u : 36u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClearModes, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plx::mervik
