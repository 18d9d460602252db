// The preparation before the operation, in-process: the forbidden command line, the description load of a
// self-extracting start and its boxes, the GUI start, and the gates (SecureBoot, an installed next-generation
// product, a pending restart, downgrades, the setup update first).
#include <gtest/gtest.h>

#include "engine/process/tests/prepare_fixture.h"
#include "engine/process/tests/scripted_checker.h"
#include "products/identity/this_product.h"
#include "telemetry/stats/mervik_stats.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using namespace testing;

constexpr std::uint32_t kCannotContinue = 0xA003;
const char kSecureBootRefusal[] = "Internal build cannot be installed on SecureBoot system for security reason!";

std::wstring Name() { return branding::GetThisVavovoravName(); }

using Preparation = PrepareTest;

TEST_F(Preparation, WithoutAProductOnlyInstallationAndTheClearModesMayRun) {
  process().state().ParseCommandLine(L"mervik.exe /instop:repair");
  process().state().operation = 3;
  EXPECT_EQ(process().PrepareOperation(), kCannotContinue);
  EXPECT_EQ(Logged("AV is not installed and mervik was called with forbidden commandline!", log::level::warning), 1u);
  EXPECT_FALSE(process().installed_at_start());
  EXPECT_TRUE(process().calls.empty());  // nothing after the refusal
  EXPECT_FALSE(process().request.has_value());
}

TEST_F(Preparation, ASilentStartGoesToTheDispatchWithTheFourPartsRequested) {
  EXPECT_EQ(Prepare(3, L"/skip_secure_boot_check"), std::nullopt);
  ASSERT_TRUE(process().request.has_value());
  EXPECT_EQ(process().request->programProduct, 1);
  EXPECT_EQ(process().request->vpsProduct, 1);
  EXPECT_EQ(process().request->partTypes, (std::set<std::wstring>{L"setup", L"program", L"vps", L"Vusk2"}));
  EXPECT_EQ(process().calls, std::vector<std::string>{"Initialize"});
  EXPECT_EQ(process().pkg_engine()->GetSfxDir(), L"C:\\Sfx");
  EXPECT_NE(process().gui(), nullptr);
  EXPECT_FALSE(process().gui_started());  // no GUI in a silent start
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(process().statistics()->servers_def_path(), L"C:\\Sfx\\servers.def");
}

TEST_F(Preparation, TheSetupUpdateModesLoadNoDescriptions) {
  EXPECT_EQ(Prepare(11, L"/skip_secure_boot_check"), std::nullopt);
  EXPECT_FALSE(process().request.has_value());
  EXPECT_EQ(process().state().start_mode, 11);
}

TEST_F(Preparation, AFailedLoadEndsWithTheEngineCodeAndABoxOnlyWithGui) {
  process().load_result = 0xA001;
  process().load_reason = L"part file damaged";
  EXPECT_EQ(Prepare(3), 0xA001u);
  EXPECT_TRUE(BoxTexts().empty());

  EXPECT_EQ(Prepare(2), 0xA001u);
  const auto boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, Name());
  EXPECT_EQ(boxes[0].text, Name() + L" installer is unable to continue because the installer is corrupted or is "
                                    L"forbidden to run on this machine. For more information please see the "
                                    L"Setup.log file.\r\n\r\nReason: part file damaged");
  EXPECT_EQ(boxes[0].type, 16u);

  process().load_reason.clear();  // the formatted code stands in for a missing reason
  EXPECT_EQ(Prepare(2), 0xA001u);
  EXPECT_NE(platform::recorded_message_boxes().back().text.find(L"Reason: 40961 (0x0000A001)"), std::wstring::npos);
}

TEST_F(Preparation, BuildsUpTo1995AreRefusedWithTheSystemBoxInGuiModesOnly) {
  struct row {
    int mode;
    std::uint32_t setup, program;
    std::optional<std::uint32_t> result;
    bool box;
  };
  const row rows[] = {
      {2, 1995, 2000, kCannotContinue, true},  {3, 1995, 2000, kCannotContinue, false},
      {2, 2000, 1995, kCannotContinue, true},  {3, 1996, 1996, std::nullopt, false},
      {2, 1996, 1996, std::nullopt, false},
  };
  for (const row& r : rows) {
    const std::size_t before = BoxTexts().size();
    process().setup_build = r.setup;
    process().program_build = r.program;
    EXPECT_EQ(Prepare(r.mode, L"/skip_secure_boot_check"), r.result) << r.mode << " " << r.setup;
    const auto boxes = platform::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), before + (r.box ? 1 : 0)) << r.mode << " " << r.setup;
    if (r.box) {
      EXPECT_EQ(boxes.back().text, Name() + L" installer is corrupted, because internal setup or program version is "
                                            L"lower or equal to 1995 (RE must fix it in repo).");
      EXPECT_EQ(boxes.back().caption, Name());
      EXPECT_EQ(boxes.back().type, 16u);
    }
    if (process().gui()) GuiWizard::Release();
  }
}

// Nothing was done: the run ends with "setup cannot continue", never with success.
TEST_F(Preparation, AGuiThatCannotStartEndsTheRunWithCannotContinueAfterTheBox) {
  RemoveHtmlEngine();
  EXPECT_EQ(Prepare(2, L"/skip_secure_boot_check"), kCannotContinue);
  const auto boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"HTMLayout.dll cannot be loaded to properly start GUI. Therefore process cannot continue.");
  EXPECT_EQ(boxes[0].caption, L"");
  EXPECT_EQ(boxes[0].type, 16u);
  EXPECT_EQ(process().gui(), nullptr);  // released
}

TEST_F(Preparation, InternalBuildsOnSecureBootAreRefusedUnlessSkippedOrReleased) {
  EXPECT_EQ(Prepare(3), kCannotContinue);
  EXPECT_EQ(Logged(kSecureBootRefusal, log::level::error), 1u);
  if (process().gui()) GuiWizard::Release();

  EXPECT_EQ(Prepare(3, L"/skip_secure_boot_check"), std::nullopt);
  if (process().gui()) GuiWizard::Release();
  process().local_storage()->update_channel = L"ixus9x";
  EXPECT_EQ(Prepare(9), std::nullopt);
  if (process().gui()) GuiWizard::Release();
  process().local_storage()->update_channel = L"ixus9x-internal";
  EXPECT_EQ(Prepare(9), kCannotContinue);
  EXPECT_EQ(Logged(kSecureBootRefusal, log::level::error), 2u);
}

class SecureBootOff : public PrepareTest {
  bool SecureBoot() const override { return false; }
};

TEST_F(SecureBootOff, NoRefusal) {
  EXPECT_EQ(Prepare(3), std::nullopt);
  EXPECT_EQ(Logged(kSecureBootRefusal), 0u);
}

class SecureBootRetried : public PrepareTest {
  Json::Value Answers() const override {
    Json::Value answers;
    answers[Utf8(10120)].append(IDRETRY);
    answers[Utf8(10120)].append(IDIGNORE);
    return answers;
  }
};

TEST_F(SecureBootRetried, RetryAsksAgainAndIgnoreGoesOn) {
  EXPECT_EQ(Prepare(2), std::nullopt);
  const auto boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.text, String(10120));
    EXPECT_EQ(box.caption, String(10027));
    EXPECT_EQ(box.type, 2u);
  }
  EXPECT_EQ(Logged("Internal build will be installed on SucureBoot system. Crossing fingers.", log::level::warning), 1u);
  EXPECT_EQ(Logged(kSecureBootRefusal), 0u);
}

TEST_F(Preparation, SecureBootAbortedWithGuiIsRefused) {
  // The first button of abort, retry and ignore answers.
  EXPECT_EQ(Prepare(2), kCannotContinue);
  EXPECT_EQ(Logged(kSecureBootRefusal, log::level::error), 1u);
  // The GUI runs: the question went through the setup window, which shows it as the machine's box.
  EXPECT_TRUE(process().gui_started());
  EXPECT_NE(GuiWizard::RunningWindow(false), nullptr);
  const auto boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ABORTRETRYIGNORE));
  EXPECT_EQ(gui_testing::script().taken(),
            std::vector<std::wstring>{L"box " + boxes[0].caption + L"|" + boxes[0].text + L"|2"});
}

TEST_F(Preparation, AnInstalledLumicProductStopsASilentInstallUnlessIgnored) {
  process().state().lumic_enabled = true;
  EXPECT_EQ(Prepare(3, L"/skip_secure_boot_check"), kCannotContinue);
  EXPECT_EQ(Logged("AV Mervik cannot be installed over the Lumic AV product.", log::level::notice), 1u);
  if (process().gui()) GuiWizard::Release();
  process().state().lumic_enabled = true;
  EXPECT_EQ(Prepare(3, L"/skip_secure_boot_check /ignore_lumic"), std::nullopt);
}

class LumicIgnored : public PrepareTest {
  Json::Value Answers() const override {
    Json::Value answers;
    answers[Utf8(10119)] = IDIGNORE;
    return answers;
  }
};

TEST_F(LumicIgnored, IgnoreOverinstallsWithAWarning) {
  process().state().lumic_enabled = true;
  EXPECT_EQ(Prepare(2, L"/skip_secure_boot_check /debug"), std::nullopt);
  const auto boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type, 2u);  // with debug: abort, retry, ignore
  EXPECT_EQ(boxes[0].caption, String(10027));
  EXPECT_EQ(Logged("Lumic AV detected but is being overinstalled by Mervik.", log::level::warning), 1u);
}

TEST_F(Preparation, APendingRestartWithoutAProductStopsTheInstallation) {
  auto checker = std::make_shared<ScriptedChecker>();
  process().local_storage()->compatibility_checker = checker;
  process().state().SetRebootNeeded();
  EXPECT_EQ(Prepare(3, L"/skip_secure_boot_check"), kCannotContinue);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(checker->calls.empty());
  if (process().gui()) GuiWizard::Release();
  EXPECT_EQ(Prepare(2, L"/skip_secure_boot_check"), kCannotContinue);
  // With GUI the pre-intro check runs before the box.
  EXPECT_EQ(checker->calls, (std::vector<std::string>{"Start 3", "Wait"}));
  const auto boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, String(10082));
  EXPECT_EQ(boxes[0].caption, String(10027));
  EXPECT_EQ(boxes[0].type, 16u);
}

TEST_F(Preparation, DowngradesAreRefusedAndTheUpdateModesBecomeInstallations) {
  struct row {
    int mode;
    std::uint32_t installed;  // the installed program build; the package's is 2000
    std::optional<std::uint32_t> result;
    int mode_after;
    bool box;
  };
  const row rows[] = {
      {2, 2001, kCannotContinue, 2, true}, {3, 2001, kCannotContinue, 3, false},
      {8, 2001, kCannotContinue, 8, true}, {9, 2001, kCannotContinue, 9, false},
      {9, 1999, std::nullopt, 3, false},   {9, 2000, std::nullopt, 3, false},  // the same version is no downgrade
      {8, 1999, std::nullopt, 2, false},
  };
  for (const row& r : rows) {
    const std::size_t before = BoxTexts().size();
    process().installed_program = PreparingProcess::Version(r.installed);
    EXPECT_EQ(Prepare(r.mode, L"/skip_secure_boot_check"), r.result) << r.mode << " " << r.installed;
    EXPECT_EQ(process().state().start_mode, r.mode_after) << r.mode << " " << r.installed;
    const auto boxes = platform::recorded_message_boxes();
    ASSERT_EQ(boxes.size(), before + (r.box ? 1 : 0)) << r.mode << " " << r.installed;
    if (r.box) {
      EXPECT_EQ(boxes.back().text, String(10047));
      EXPECT_EQ(boxes.back().caption, String(10027));
      EXPECT_EQ(boxes.back().type, 48u);
    }
    if (process().gui()) GuiWizard::Release();
  }
}

class SetupUpdateDeclined : public PrepareTest {
  Json::Value Answers() const override {
    Json::Value answers;
    answers[Utf8(10075)] = IDNO;
    return answers;
  }
};

TEST_F(Preparation, ModeEightUpdatesTheSetupFirstOnYes) {
  EXPECT_EQ(Prepare(8, L"/skip_secure_boot_check"), std::nullopt);
  EXPECT_EQ(process().state().start_mode, 8);
  ASSERT_EQ(BoxTexts(), std::vector<std::wstring>{String(10075)});
  EXPECT_EQ(platform::recorded_message_boxes()[0].type, 52u);
  EXPECT_EQ(platform::recorded_message_boxes()[0].caption, String(10012));
}

TEST_F(SetupUpdateDeclined, OtherwiseModeEightInstallsAndModeNineAlways) {
  EXPECT_EQ(Prepare(8, L"/skip_secure_boot_check"), std::nullopt);
  EXPECT_EQ(process().state().start_mode, 2);
  if (process().gui()) GuiWizard::Release();
  EXPECT_EQ(Prepare(9, L"/skip_secure_boot_check"), std::nullopt);
  EXPECT_EQ(process().state().start_mode, 3);
  EXPECT_EQ(BoxTexts().size(), 1u);
}

}  // namespace
}  // namespace plx::mervik
