// The installation's wizard over the stand-in setup application's real GUI thread: the pages it walks and
// the engine operations and compatibility checks it calls, in one order, for express and custom
// installations, compatibility issues before the intro, at the intro and before the installation, the
// installation's end (outro or the result page's analytics), and the offer decision with a screen reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/setup_gui_messages.h"
#include "engine/gui/tests/support/gui_flows_fixture.h"
#include "engine/process/mervik_process.h"
#include "offers/product_manager.h"
#include "offers/products/kelvane.h"
#include "offers/products/product.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/processes/processes.h"
#include "platform/windows.h"

// Runs RunInstall() against a scripted window and a recording engine and compares the joined list
// of pages, checks, waits and operations with the expected one. A case scripts three inputs
// beforehand: the severities the compatibility checks find, the answers of the pages, and the
// outcomes of the engine's operations. walked() then gives back what happened, in one order across
// window and engine, and the store shows the marks left behind. The screen-reader test replaces
// the fixture's notify by a MervikProcess and a running reader process, and the last test leaves
// the GUI unstarted.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using gui_testing::page_step;
using gui_testing::script;
using gui_testing::steps;
using Steps = std::vector<std::wstring>;

constexpr std::int32_t kChrome = 1;

// Building blocks that steps() joins into one walk. The page numbers are those of the scripted
// pages: 1 intro, 2 compatibility, 3 outro, 5 groups, 6 progress, 9 remote offer. Check 3 comes
// before the intro, check 1 at the intro and check 2 before the installation.
const Steps kPre = {L"SgwPreInstall", L"check 3", L"wait"};
const Steps kIntro = {L"check 1", L"page 1", L"wait"};
const Steps kCompatibility = {L"SgwRunBugReporter", L"page 2"};
const Steps kOffer = {L"page 9"};
const Steps kRun = {L"check 2", L"wait", L"page 6", L"SgwInstall"};
const Steps kOutro = {L"page 3"};

const page_step kIntroNext{kPageIntro, kGuiNext};
const page_step kOfferNext{kPageRemoteOffer, kGuiNext};
const page_step kCompatibilityNext{kPageCompatibility, kGuiNext};

// The defaults describe an express installation in the full wizard that finds no issue and
// succeeds, so a row names what differs from it. pages must list the answers in the order the
// pages show, since leftovers fail the test.
struct InstallCase {
  const char* name;
  std::int32_t express = 1;
  std::int32_t start_type = 1;
  // One entry per compatibility check, in the order they run: {0, 2} finds nothing before the
  // intro and an issue of 2 at the intro. Checks past the end of the list find nothing.
  std::vector<std::int32_t> severities = {};
  std::vector<page_step> pages = {};
  std::vector<int> pre_install = {}, install = {};  // outcomes; none: 3
  bool restart = false;  // the installation leaves a restart to show
  Steps walk = {};
  int result = 3;
  bool hide_back = false;
  std::vector<std::string> events = {};
  std::uint32_t title_id = 0, text_id = 0;
  bool failed = false;  // the failure mark afterwards
};

void PrintTo(const InstallCase& c, std::ostream* out) { *out << c.name; }

class InstallFlow : public gui_testing::gui_flows_test, public ::testing::WithParamInterface<InstallCase> {
 protected:
  void SetUp() override {
    gui_flows_test::SetUp();
    ASSERT_TRUE(start_gui());
    // One product that may be offered on the remote offer page.
    storage.offer_manager = std::make_shared<offering::ProductManager>();
    ASSERT_TRUE(storage.offer_manager->CreateProduct(kChrome));
    // CreateProduct() has to come first, because GetProduct() returns what it made. The offer
    // option is keyed by the product's own name, so the name is read from the product.
    const auto chrome = storage.offer_manager->GetProduct(kChrome);
    chrome->offered = true;
    storage.offer_options[chrome->GetName()].show_in_intro = 2;
  }
};

TEST_P(InstallFlow, WalksItsPagesAndOperationsInOrder) {
  const InstallCase& c = GetParam();
  storage.express_install = c.express;
  storage.start_type = c.start_type;
  storage.install_type = 1;
  checks_find(c.severities);
  script().answer_pages(c.pages);
  wizard().answer(L"SgwPreInstall", c.pre_install);
  wizard().answer(L"SgwInstall", c.install);
  // The installation marks only a failure; the flow marks it at its start.
  wizard().on(L"SgwInstall", [&] { storage.result_kind = c.restart ? 3 : 2; });
  // Cleared so that a mark found afterwards comes from this walk: cancelling at the compatibility
  // page leaves it true although no operation reported a failure.
  storage.result_failed = false;
  storage.result_kind = 2;

  EXPECT_EQ(host().RunInstall(&wizard()), c.result);
  EXPECT_EQ(walked(), c.walk);
  EXPECT_EQ(script().pages_left(), 0u) << "every scripted page was shown";
  EXPECT_EQ(storage.hide_back, c.hide_back);
  EXPECT_EQ(event_types(), c.events);
  EXPECT_EQ(storage.result_title_id, c.title_id);
  EXPECT_EQ(storage.result_text_id, c.text_id);
  EXPECT_EQ(storage.result_failed, c.failed);
  EXPECT_EQ(notify.gui_shown, c.start_type == 1 ? 0 : 1);
  EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

// Sent after an installation that finishes without a restart to show; the cancelled, failed, not
// started and restart rows expect none.
const std::vector<std::string> kHitAndEvent = {"1.2.1", "1.2.8"};

// Next on the compatibility page before the intro runs the pre-install and its check again, so {2,
// 2} gives kPre three times. At the intro the same answer goes on to the offer, and before the
// installation it repeats check 2. An issue of 1 that was acknowledged does not stop the walk when
// it is found again, so {1, 1} shows one page 2; an issue of 2 shows it again. Back from the
// groups or the compatibility page returns to the intro, whose check 1 runs again.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallFlow,
    ::testing::Values(
        InstallCase{.name = "Express",
                    .pages = {kIntroNext, kOfferNext},
                    .walk = steps({kPre, kIntro, kOffer, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "CustomWithBackOnTheComponentsPage",
                    .express = 0,
                    .pages = {kIntroNext, {kPageGroups, kGuiBack}, kIntroNext, {kPageGroups, kGuiNext}, kOfferNext},
                    .walk = steps({kPre, kIntro, {L"page 5"}, kIntro, {L"page 5"}, kOffer, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "BackOnTheFirstPageStays",
                    .pages = {{kPageIntro, kGuiBack}, {kPageIntro, kGuiOther}, kIntroNext, kOfferNext},
                    .walk = steps({kPre, kIntro, kIntro, kIntro, kOffer, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "IssueBeforeTheIntroCancelled",
                    .severities = {2},
                    .pages = {{kPageCompatibility, kGuiCancel}},
                    .walk = steps({kPre, kCompatibility}),
                    .result = 2,
                    .hide_back = true,
                    .failed = true},
        InstallCase{.name = "IssueBeforeTheIntroRepeatsThePreInstall",
                    .severities = {2},
                    .pages = {kCompatibilityNext, kIntroNext, kOfferNext},
                    .walk = steps({kPre, kCompatibility, kPre, kIntro, kOffer, kRun}),
                    .hide_back = true,
                    .events = kHitAndEvent},
        InstallCase{.name = "CompatibilityPageShownTwiceIsWaitedForTwice",
                    .severities = {2, 2},
                    .pages = {kCompatibilityNext, kCompatibilityNext, kIntroNext, kOfferNext},
                    .walk = steps({kPre, kCompatibility, kPre, kCompatibility, kPre, kIntro, kOffer, kRun}),
                    .hide_back = true,
                    .events = kHitAndEvent},
        InstallCase{.name = "AcknowledgedInformationIssueLetsTheInstallationGoOn",
                    .severities = {1, 1},
                    .pages = {kCompatibilityNext, kIntroNext, kOfferNext},
                    .walk = steps({kPre, kCompatibility, kPre, kIntro, kOffer, kRun}),
                    .hide_back = true,
                    .events = kHitAndEvent},
        InstallCase{.name = "IssueAtTheIntroThenTheOffer",
                    .severities = {0, 2},
                    .pages = {kIntroNext, kCompatibilityNext, kOfferNext},
                    .walk = steps({kPre, kIntro, kCompatibility, kOffer, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "IssueAtTheIntroBackReturnsToTheIntro",
                    .express = 0,
                    .severities = {0, 2, 0},
                    .pages = {kIntroNext, {kPageCompatibility, kGuiBack}, kIntroNext, {kPageGroups, kGuiNext},
                              kOfferNext},
                    .walk = steps({kPre, kIntro, kCompatibility, kIntro, {L"page 5"}, kOffer, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "IssueBeforeTheInstallationRepeatsItsCheck",
                    .severities = {0, 0, 2},
                    .pages = {kIntroNext, kOfferNext, kCompatibilityNext},
                    .walk = steps({kPre, kIntro, kOffer, {L"check 2", L"wait"}, kCompatibility, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "AcknowledgedInformationIssueBeforeTheInstallation",
                    .severities = {0, 0, 1, 1},
                    .pages = {kIntroNext, kOfferNext, kCompatibilityNext},
                    .walk = steps({kPre, kIntro, kOffer, {L"check 2", L"wait"}, kCompatibility, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "WithoutTheFullWizardStraightToTheProgress",
                    .start_type = 4,
                    .walk = steps({kPre, kRun}),
                    .events = kHitAndEvent},
        InstallCase{.name = "PreInstallNotStartedShowsTheOutro",
                    .pages = {{kPageOutro, kGuiNext}},
                    .pre_install = {4},
                    .walk = {L"SgwPreInstall", L"page 3"},
                    .result = 4,
                    .title_id = 10018,
                    .text_id = 10022,
                    .failed = true},
        InstallCase{.name = "RestartNeededShowsTheOutroAndSendsNothing",
                    .pages = {kIntroNext, kOfferNext, {kPageOutro, kGuiNext}},
                    .restart = true,
                    .walk = steps({kPre, kIntro, kOffer, kRun, kOutro}),
                    .title_id = 10018,
                    .text_id = 10068},
        InstallCase{.name = "FailedInstallationEndsWithoutOutroOrAnalytics",
                    .pages = {kIntroNext, kOfferNext},
                    .install = {5},
                    .walk = steps({kPre, kIntro, kOffer, kRun}),
                    .result = 5,
                    .failed = true}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

// The screen reader's process (code 3) and the real engine's selection changes.
class InstallFlowScreenReader : public gui_testing::gui_flows_test {
 protected:
  // The reader goes before the fixture does. TerminateProcess() does not wait for the end, so the
  // wait makes sure the process is gone before the handles close and the base tears down; without
  // StartReader() hProcess is null and this is skipped.
  void TearDown() override {
    if (reader_.hProcess) {
      TerminateProcess(reader_.hProcess, 0);
      WaitForSingleObject(reader_.hProcess, INFINITE);
      CloseHandle(reader_.hThread);
      CloseHandle(reader_.hProcess);
    }
    gui_flows_test::TearDown();
  }
  // Starts the peer program under the file name jfw.exe, which the engine then reports as code 3.
  // ASSERT_TRUE here leaves this helper alone, not the test, so the caller wraps the call in
  // ASSERT_NO_FATAL_FAILURE.
  void StartReader() {
    plx::testing::install_peer(machine().host_c("Program Files/Reader/jfw.exe"));
    // Quoted because the path has spaces, and not const because CreateProcessW() may write into
    // its command line.
    std::wstring line = L"\"C:\\Program Files\\Reader\\jfw.exe\" wait";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &reader_));
  }

  PROCESS_INFORMATION reader_{};
};

TEST_F(InstallFlowScreenReader, OffersNothingAndLeavesTheBrowserComponentOut) {
  MervikProcess engine;
  storage.notify = &engine;
  std::int32_t code = 0;
  ASSERT_FALSE(engine.SgnIsScreenReaderActive(&code)) << "no reader yet";
  ASSERT_NO_FATAL_FAILURE(StartReader());
  ASSERT_TRUE(engine.SgnIsScreenReaderActive(&code));
  ASSERT_EQ(code, 3);
  ASSERT_TRUE(start_gui());

  storage.offer_manager = std::make_shared<offering::ProductManager>();
  for (const std::int32_t id : {kChrome, offering::Kelvane::kId}) {
    ASSERT_TRUE(storage.offer_manager->CreateProduct(id));
    const auto product = storage.offer_manager->GetProduct(id);
    product->offered = true;
    product->state = 1;
    storage.offer_options[product->GetName()].show_in_intro = 2;
  }
  // Both selections are seeded, the current and the initial one, because the browser component has
  // to leave both; qis_main is the witness that the rest of the map is kept.
  for (LocalStorage::GroupMaps* maps : {&storage.selected_groups, &storage.initial_selected_groups}) {
    ObjectMap& program = maps->try_emplace(L"program", false).first->second;
    program.Select(L"qis_cmp_kelvane");
    program.Select(L"qis_main");
  }
  // No answer is scripted for an offer page. Both products go in as offered with state 1, so their
  // state of 0 afterwards comes from the walk.
  script().answer_pages({kIntroNext});

  EXPECT_EQ(host().RunInstall(&wizard()), 3);
  // storage.notify is the real engine here, so the walk has no check and wait entries.
  EXPECT_EQ(walked(), steps({{L"SgwPreInstall"}, {L"page 1"}, {L"page 6", L"SgwInstall"}})) << "no offer page";
  for (const auto& [id, product] : storage.offer_manager->products()) EXPECT_EQ(product->state, 0) << id;
  for (const LocalStorage::GroupMaps* maps : {&storage.selected_groups, &storage.initial_selected_groups}) {
    const ObjectMap& program = maps->at(L"program");
    EXPECT_FALSE(program.IsSelected(L"qis_cmp_kelvane"));
    EXPECT_TRUE(program.IsSelected(L"qis_main")) << "the other components stay";
  }
  storage.notify = &notify;
}

// InstallFlow starts the GUI in its SetUp(); here nothing calls start_gui(), so RunInstall() stops
// before its first operation with 1, not with the 2 of a cancelled walk.
class InstallFlowWithoutGui : public gui_testing::gui_flows_test {};

// Without a GUI the installation does not begin: the missing-GUI box, 1, and no engine operation.
TEST_F(InstallFlowWithoutGui, NothingRuns) {
  EXPECT_EQ(host().RunInstall(&wizard()), 1);
  EXPECT_TRUE(walked().empty());
  ASSERT_EQ(platform::recorded_message_boxes().size(), 1u);
  EXPECT_EQ(platform::recorded_message_boxes()[0].text,
            L"Setup library was not initialized successfully. Setup cannot continue.");
}

}  // namespace
}  // namespace plx::mervik
