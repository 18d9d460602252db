// The installer's web-analytics hits as the translator writes them: the builders' events from setup data of
// the test, turned into hit texts by the installer's translator and parsed back into ordered pairs; the page
// names, the offer status, the page-view dimensions, and the day counts on the machine's clock.
#include "offers/ga_installation.h"

#include <gtest/gtest.h>

#include "offers/tests/ga_hits_support.h"
#include "platform/windows.h"
#include "telemetry/installer/events/event_client.h"
#include "telemetry/installer/ga_translator.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::mervik;
using namespace plx::mervik::testing;
namespace em = plx::event_manager;

constexpr std::int64_t kTicksPerDay = 864'000'000'000;

std::int64_t NowTicks() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return ((static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 116'444'736'000'000'000;
}

class GaHits : public plx::testing::machine_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["display"]["width"] = 1366;
    p.document["display"]["height"] = 768;
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    // Made on the test's machine: it reads the machine's Windows version.
    translator_ = std::make_shared<GaTranslator>();
  }
  void TearDown() override {
    detail::SetBuildInstantForTests(0);
    machine_test::TearDown();
  }

  Pairs Hit(const std::shared_ptr<em::IEvent>& event) {
    std::string tracking_id;
    EXPECT_TRUE(translator_->GetTrackingId(*event, tracking_id));
    return ParseHit(translator_->Translate(*event, tracking_id));
  }
  static std::wstring Param(const em::IEvent& event, const wchar_t* name) {
    const auto found = event.GetCustomParams().find(name);
    if (found == event.GetCustomParams().end()) return L"<absent>";
    return found->second.type == em::CustomParamType::Integer ? std::to_wstring(found->second.int_value)
                                                              : found->second.string_value;
  }

  std::shared_ptr<GaTranslator> translator_;
};

TEST_F(GaHits, TheIntroPageViewOfAnInstallationWithTheBrowserOffered) {
  LocalStorage store = InstallationStore();
  AddOffers(store, true, false);
  store.offers_shown_on_intro = true;
  detail::SetBuildInstantForTests(NowTicks() - 3 * kTicksPerDay - kTicksPerDay / 2);
  const auto event = CreateGaInstallationHit(kGaPageIntro, store);
  EXPECT_EQ(event->GetType(), (em::EventType{1, 2, 1}));
  const Pairs hit = Hit(event);
  const std::string chrome_code = plx::platform::to_utf8(store.offer_manager->GetProduct(1)->GetBrandCode());
  const Pairs expected = {
      {"v", "1"}, {"t", "screenview"}, {"tid", kGaTrackingIdMain}, {"dh", kGaDocumentHostMain},
      {"ul", "en-US"}, {"dt", "Installation"}, {"uid", "00FF00FF"},
      {"cid", "5d1c1a6e-0b7a-4c55-9f3e-1d2c3b4a5f60"}, {"sr", "1366x768"}, {"cd", "intro"},
      {"an", "Dorad%20Free%20Antivirus"}, {"av", "23.1.5"}, {"aiid", "a_b_c_d_e_f"}, {"cd11", "View"},
      {"cd12", "Chrome"}, {"cd1", "Express"}, {"cd3", "Online"}, {"cd5", "5d1c1a6e-0b7a-4c55-9f3e-1d2c3b4a5f60"},
      {"cd6", "3"}, {"cd7", "10.0"}, {"cd9", "00FF00FF"}, {"cm3", "1"}, {"cd17", chrome_code},
  };
  EXPECT_EQ(hit, expected);

  // Every hit is sampled in.
  std::int32_t divisor = 0, bucket = 7;
  EXPECT_TRUE(translator_->GetSampling(*event, divisor, bucket));
  EXPECT_EQ(divisor, 1);
  EXPECT_EQ(bucket, 0);

  // A required parameter missing: no text.
  event->GetCustomParams().erase(L"ScreenName");
  EXPECT_EQ(translator_->Translate(*event, "UA-1-1"), "");
}

TEST_F(GaHits, TheInstallationEventCarriesTheClientIdLabelAndLanguage) {
  const struct {
    const wchar_t* client_id;
    std::uint32_t version;
    std::uint16_t language;
    bool drop_midex;
    const char* cid;
    const char* cd41;
    const char* el;
    const char* ul;
    const char* uid;
  } rows[] = {
      {L"abc", kVersion23_1_5, 1033, false, "abc", "abc", "Dorad%20Free%20Antivirus%2023.1.5", "en-US", "a%20b%26c"},
      {L"", 0xFFFFFFFF, 1031, true, "5d1c1a6e-0b7a-4c55-9f3e-1d2c3b4a5f60", "<absent>", "Dorad%20Free%20Antivirus%20",
       "de-DE", ""},
  };
  for (const auto& row : rows) {
    LocalStorage store = InstallationStore();
    store.ga_client_id = row.client_id;
    store.latest_program_version = row.version;
    store.language = row.language;
    store.machine_id = L"a b&c";
    const auto event = CreateGaInstallationEvent(kGaPageResult, store);
    EXPECT_EQ(event->GetType(), (em::EventType{1, 2, 8}));
    if (row.drop_midex) event->GetCustomParams().erase(L"Midex");
    const Pairs hit = Hit(event);
    SCOPED_TRACE(row.cid);
    EXPECT_EQ(Value(hit, "tid"), kGaTrackingIdMainInstallation);
    EXPECT_EQ(Value(hit, "cid"), row.cid);
    EXPECT_EQ(Value(hit, "cd41"), row.cd41);
    EXPECT_EQ(Value(hit, "el"), row.el);
    EXPECT_EQ(Value(hit, "ul"), row.ul);
    EXPECT_EQ(Value(hit, "uid"), row.uid);
    EXPECT_EQ(Value(hit, "cd35"), row.client_id[0] ? "1" : "0");
    const std::vector<std::string> keys_with_client = {"v", "t", "tid", "dh", "ul", "dt", "ec", "ds", "uid", "cid",
                                                       "cd41", "cd20", "ea", "dp", "el", "cm2", "ev", "cd35", "ni"};
    std::vector<std::string> keys = keys_with_client;
    if (!row.client_id[0]) keys.erase(keys.begin() + 10);
    EXPECT_EQ(Keys(hit), keys);
    EXPECT_EQ(Value(hit, "ea"), "Online");
    EXPECT_EQ(Value(hit, "dp"), "outro-ok");
    EXPECT_EQ(Value(hit, "ev"), "0");
  }
}

TEST_F(GaHits, OtherEventsAndTheBareBaseGetNoAnswerAndNoText) {
  for (const em::EventType type : {em::EventType{1, 3, 1}, em::EventType{2, 2, 1}}) {
    const auto event = em::MakeEvent(type.first, type.second, type.third);
    std::int32_t divisor = 0, bucket = 0;
    std::string tracking_id;
    EXPECT_FALSE(translator_->GetSampling(*event, divisor, bucket));
    EXPECT_FALSE(translator_->GetTrackingId(*event, tracking_id));
    EXPECT_EQ(translator_->Translate(*event, "UA-1-1"), "");
  }
  const auto base = CreateGaHitBase(kGaPageIntro, InstallationStore());
  base->SetType({1, 2, 2});
  EXPECT_EQ(Param(*base, L"HitType"), L"<absent>");
  EXPECT_EQ(translator_->Translate(*base, "UA-1-1"), "");
}

TEST_F(GaHits, PageNames) {
  LocalStorage store = InstallationStore();
  store.compatibility_checker = std::make_shared<ScriptedChecker>(
      std::vector<CompIssue>{CompIssue{1, L"A", L"", L"", L"", L"", 1}, CompIssue{2, L"B", L"x", L"", L"", L"", 1}});
  const struct {
    std::int32_t page, operation;
    bool failed;
    const wchar_t* name;
  } rows[] = {
      {1, 1, false, L"intro"},          {2, 1, false, L"compatibility-A-B(x)"}, {3, 1, false, L"outro-ok"},
      {3, 2, true, L"outro-fail"},      {3, 5, false, L"uninstall-done"},       {3, 5, true, L"uninstall-fail"},
      {4, 2, false, L"action-update"},  {4, 3, false, L"action-change"},        {4, 4, false, L"action-repair"},
      {4, 5, false, L"action-uninstall"}, {5, 1, false, L"components"},         {6, 1, false, L"progress"},
      {7, 1, false, L""},               {8, 5, false, L"uninstall"},            {9, 1, false, L"chrome-offer"},
  };
  for (const auto& row : rows) {
    store.install_type = row.operation;
    store.result_failed = row.failed;
    EXPECT_EQ(GetGaPageName(row.page, store), row.name) << row.page << " " << row.operation;
  }
}

TEST_F(GaHits, TheOfferStatusFollowsThePageAndTheResults) {
  const struct {
    bool chrome, toolbar, try_offers;
    std::int32_t chrome_state, toolbar_state, page;
    std::int32_t status;
    const wchar_t* label;
  } rows[] = {
      {true, true, false, -1, -1, 9, 1, L"Combined"},    {true, true, false, -1, -1, 5, 0, L""},
      {true, true, false, 0, 1, 3, 2, L"Combined"},      {true, true, false, 0, 0, 3, 3, L"Combined"},
      {true, true, true, 2, 0, 3, 2, L"CombinedTry"},    {true, false, false, 0, -1, 3, 3, L"Chrome"},
      {true, false, true, -1, -1, 9, 1, L"ChromeTry"},   {false, true, false, -1, 1, 3, 2, L"Toolbar"},
      {false, false, false, -1, -1, 9, 0, L""},          {true, false, false, 1, -1, 1, 0, L""},
  };
  for (const auto& row : rows) {
    LocalStorage store = InstallationStore();
    AddOffers(store, row.chrome, row.toolbar, row.chrome_state, row.toolbar_state, row.try_offers);
    const auto [status, label] = GetGaOfferStatus(row.page, store);
    EXPECT_EQ(status, row.status) << row.page << " " << plx::platform::to_utf8(row.label);
    EXPECT_EQ(label, row.label) << row.page;
  }
  EXPECT_EQ(GetGaOfferStatus(9, InstallationStore()), (std::pair<std::int32_t, std::wstring>{0, L""}));
}

TEST_F(GaHits, ThePageViewDimensionsOfTheResultPageAndOfAnUpdate) {
  LocalStorage failed = InstallationStore();
  failed.result_failed = true;
  const auto fail = CreateGaPageHit(kGaPageResult, failed);
  EXPECT_EQ(Param(*fail, L"cm2"), L"1");
  EXPECT_EQ(Param(*fail, L"cm1"), L"<absent>");
  EXPECT_EQ(Param(*fail, L"cd18"), L"<absent>");

  LocalStorage first = InstallationStore();
  AddOffers(first, true, false, 1);
  const auto done = CreateGaPageHit(kGaPageResult, first);
  EXPECT_EQ(Param(*done, L"cm1"), L"1");
  EXPECT_EQ(Param(*done, L"cd18"), L"0");
  EXPECT_EQ(Param(*done, L"cm5"), L"<absent>");
  EXPECT_EQ(Param(*done, L"cd25"), L"<absent>");
  EXPECT_EQ(Param(*done, L"cm4"), L"1");
  const Pairs hit = Hit(done);
  EXPECT_EQ(Value(hit, "cd11"), "Accepted");
  EXPECT_EQ(Value(hit, "cd18"), "0");

  LocalStorage update = InstallationStore();
  update.install_type = 2;
  update.installed_version = kVersion23_1_5;
  update.install_time = (NowTicks() - 10 * kTicksPerDay - 1) / 10'000'000;
  const auto view = CreateGaInstallationHit(kGaPageAction, update);
  EXPECT_EQ(Param(*view, L"DaysSinceInstallation"), L"10");
  for (const wchar_t* absent : {L"InstallationType", L"InstallerType", L"InstallerAge", L"InstallationOfferStatus"}) {
    EXPECT_EQ(Param(*view, absent), L"<absent>") << plx::platform::to_utf8(absent);
  }
  const Pairs update_hit = Hit(view);
  EXPECT_EQ(Value(update_hit, "cd10"), "10");
  EXPECT_EQ(Value(update_hit, "dt"), "");
  EXPECT_EQ(Value(update_hit, "av"), "23.1.5");
}

TEST_F(GaHits, TheOfferComponentAndWizardEvents) {
  LocalStorage store = InstallationStore();
  AddOffers(store, true, true, 1, 0);
  const auto chrome = CreateGaOfferEvent(kGaPageBrowserOffer, *store.offer_manager->GetProduct(1), store);
  const auto toolbar = CreateGaOfferEvent(kGaPageBrowserOffer, *store.offer_manager->GetProduct(3), store);
  EXPECT_EQ(chrome->GetType(), (em::EventType{1, 2, 6}));
  EXPECT_EQ(Value(Hit(chrome), "ea"), "Check");
  EXPECT_EQ(Value(Hit(chrome), "el"), "Chrome");
  EXPECT_EQ(Value(Hit(toolbar), "ea"), "Uncheck");
  EXPECT_EQ(Value(Hit(toolbar), "ec"), "Installation%20Offer");

  plx::mervik::ObjectMap program(true);
  program.Set(L"Firewall", 0);
  store.selected_groups.emplace(L"program", program);
  const auto listed = CreateGaComponentEvent(kGaPageComponents, L"Firewall", store);
  const auto absent = CreateGaComponentEvent(kGaPageComponents, L"Mail", store);
  EXPECT_EQ(listed->GetType(), (em::EventType{1, 2, 7}));
  EXPECT_EQ(Value(Hit(listed), "ea"), "Uncheck");
  EXPECT_EQ(Value(Hit(absent), "ea"), "Check");  // the group's default
  EXPECT_EQ(Value(Hit(absent), "el"), "Mail");

  const auto progress = CreateGaWizardEvent(kGaPageProgress, store);
  const auto components = CreateGaWizardEvent(kGaPageComponents, store);
  EXPECT_EQ(progress->GetType(), (em::EventType{1, 2, 9}));
  EXPECT_EQ(Value(Hit(progress), "ec"), "Setup-Progress");
  EXPECT_EQ(Value(Hit(progress), "el"), "Toaster");
  EXPECT_EQ(Value(Hit(progress), "ea"), "Cancel");
  EXPECT_EQ(Value(Hit(components), "ec"), "Setup-Wizard");
  EXPECT_EQ(Value(Hit(components), "el"), "components");
}

TEST_F(GaHits, DayCountsAreWholeDaysTruncated) {
  const struct {
    std::int64_t ago;
    std::int64_t days;
  } rows[] = {{0, 0}, {kTicksPerDay - 10'000'000, 0}, {kTicksPerDay + 10'000'000, 1}, {30 * kTicksPerDay + 36'000'000'000, 30}};
  for (const auto& row : rows) {
    detail::SetBuildInstantForTests(NowTicks() - row.ago);
    EXPECT_EQ(GetInstallerAgeDays(), row.days) << row.ago;
    LocalStorage store;
    store.install_time = (NowTicks() - row.ago) / 10'000'000;
    EXPECT_EQ(store.GetDaysSinceInstallation(), row.days) << row.ago;
  }
}

}  // namespace
