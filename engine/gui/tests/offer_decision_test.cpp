// The offer decision against the signed offer tool stand-in and the real engine's selection changes: the
// forced-offer words, the maker's browser with "ShowInIntro" 3, products without a check, the reactivation
// offer, and the offer events (1.13.1, then 1.13.2 per product) with a session id renewed per decision,
// read back as their offers messages. The bridge's decision and the silent installation's are one.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/gui_wizard.h"
#include "engine/gui/setup_gui_bridge.h"
#include "engine/gui/tests/support/offers_fixture.h"
#include "packages/descriptions/object_map.h"

namespace plx::gui_testing {
namespace {

using plx::mervik::ObjectMap;
using plx::mervik::SetupGuiOfferEvent;

// Runs the offer decision with scripted answers from the offer tool and checks what it did in
// three places: the product's offered and try_offer flags, the tool's command lines and the events
// sent. The options from show() and the tool's script must be in place before the decision, which
// reads both. The tool's runs add up over a test, so the loops remember how many there were
// before; offer_events() gives only those since it was last read. Tests that look at the component
// selection also need program_maps() first.
class OfferDecision : public offers_test {
 protected:
  void show(const wchar_t* name, std::int32_t show_in_intro, bool use_try = false) {
    storage.offer_options[name].show_in_intro = show_in_intro;
    storage.offer_options[name].use_try_offer = use_try;
  }
  // The program's maps with the browser component off and the main one on.
  void program_maps() {
    // Both maps are built alike, because an offered browser must be selected in the current and in
    // the initial selection.
    for (LocalStorage::GroupMaps* maps : {&storage.selected_groups, &storage.initial_selected_groups}) {
      maps->clear();
      // The map was just cleared, so the insertion can't meet an existing entry and the iterator
      // points to the new one.
      ObjectMap& program = maps->try_emplace(L"program", false).first->second;
      program.Select(L"qis_main");
    }
  }
  // at() throws when the program group is missing, so program_maps() has to run before this.
  bool kelvane_selected(LocalStorage::GroupMaps& maps) { return maps.at(L"program").IsSelected(L"qis_cmp_kelvane"); }
};

TEST_F(OfferDecision, TheForcedChromeOffersNeitherToolbarNorBrowserAndChecksChromeNormally) {
  // Two ways into the same decision. The bridge returns the outcome; the silent route's outcome is
  // read from the product. The different spelling of the word shows that its case doesn't matter.
  const struct {
    const char* route;
    std::function<bool()> decide;
  } routes[] = {
      {"bridge", [this] { return SetupGuiOfferEvent(context(), L"Chrome"); }},
      {"silent installation",
       [this] {
         host().SendOfferEvent(storage.offer_manager.get(), L"chrome");
         return product(1).offered;
       }},
  };
  // All three could be offered, even as a reactivation, so a refusal below comes from the forced
  // word alone.
  for (const wchar_t* name : {L"GoogleChrome", L"GoogleToolbar", L"Kelvane"}) show(name, 2, true);
  // The tool answers 0, which means offerable, to whatever it is asked.
  plx::testing::script_standin(k_offer_tool, "* 0\n");
  for (const auto& route : routes) {
    SCOPED_TRACE(route.route);
    const std::size_t runs_before = tool_runs().size();
    EXPECT_TRUE(route.decide());
    EXPECT_TRUE(product(1).offered);
    for (const std::int32_t id : {3, 4}) {
      EXPECT_FALSE(product(id).offered) << id;
      EXPECT_FALSE(product(id).try_offer) << id << ": not even as a reactivation";
    }
    const std::vector<std::string> runs = tool_runs();
    // A single run: the toolbar and the browser are refused without asking the tool.
    EXPECT_EQ(std::vector<std::string>(runs.begin() + runs_before, runs.end()),
              std::vector<std::string>{"-checkChrome -elevated"});
    const std::vector<offer_event> events = offer_events();
    // The start of the decision, then one event each for products 1 and 3. Fatal, because the
    // events are indexed below.
    ASSERT_EQ(kinds(events), (std::vector<std::int32_t>{1, 2, 2}));
    EXPECT_EQ(events[1].message.product_id(), 1u);
    EXPECT_TRUE(events[1].message.offered());
    EXPECT_EQ(events[2].message.product_id(), 3u);
    EXPECT_FALSE(events[2].message.offered());
    EXPECT_FALSE(events[2].message.try_offer());
    EXPECT_EQ(events[2].message.offer_reasons(), 0u);
  }
}

TEST_F(OfferDecision, TheBrowserWithShowInIntroThreeIsCheckedOnlyWhereChromeCannotBeOffered) {
  // In the middle row Chrome answers 7, so the browser is checked; its 0 makes it offered and
  // selects its component in both maps. In the first row Chrome's 0 is enough to leave the browser
  // unchecked.
  const struct {
    const char* name;
    std::string codes;
    bool checked, offered;
  } rows[] = {
      {"chrome offerable", "-checkChrome 0\n/check_kelvane 0\n", false, false},
      {"chrome not offerable, browser offerable", "-checkChrome 7\n/check_kelvane 0\n", true, true},
      {"neither offerable", "-checkChrome 7\n/check_kelvane 9\n", true, false},
  };
  show(L"GoogleChrome", 0);  // Chrome's check here is only the browser's condition
  show(L"Kelvane", 3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Built again for each row, since the middle row leaves the browser selected and the last one
    // expects it off.
    program_maps();
    plx::testing::script_standin(k_offer_tool, row.codes);
    const std::size_t runs_before = tool_runs().size();
    EXPECT_EQ(SetupGuiOfferEvent(context(), nullptr), row.offered);
    const std::vector<std::string> runs = tool_runs();
    std::vector<std::string> expected{"-checkChrome -elevated"};
    if (row.checked) expected.push_back("/check_kelvane");
    EXPECT_EQ(std::vector<std::string>(runs.begin() + runs_before, runs.end()), expected);
    EXPECT_EQ(product(4).offered, row.offered);
    EXPECT_EQ(kelvane_selected(storage.selected_groups), row.offered);
    EXPECT_EQ(kelvane_selected(storage.initial_selected_groups), row.offered) << "both maps";
    EXPECT_TRUE(storage.selected_groups.at(L"program").IsSelected(L"qis_main")) << "the rest stays";
    // Not offerable and not present: no check event for the browser.
    EXPECT_EQ(kinds(offer_events()), std::vector<std::int32_t>{1});
  }
}

TEST_F(OfferDecision, WithoutShowInIntroOrForAnotherContextNothingIsChecked) {
  show(L"GoogleChrome", 0);
  show(L"Kelvane", 0);  // the toolbar has no options at all
  // The tool would agree to everything, so the missing offers come from the options alone.
  plx::testing::script_standin(k_offer_tool, "* 0\n");
  product(1).offered = true;  // an earlier decision's
  EXPECT_FALSE(SetupGuiOfferEvent(context(), nullptr));
  EXPECT_FALSE(product(1).offered) << "the decision starts afresh";
  EXPECT_TRUE(tool_runs().empty());
  EXPECT_EQ(kinds(offer_events()), std::vector<std::int32_t>{1}) << "only the decision's start";

  // Chrome could now be offered, which leaves the wrong context as the only reason for no
  // decision.
  show(L"GoogleChrome", 2);
  EXPECT_FALSE(SetupGuiOfferEvent(context() + 1, nullptr));
  EXPECT_TRUE(tool_runs().empty());
  EXPECT_TRUE(offer_events().empty()) << "another context decides nothing";
}

TEST_F(OfferDecision, EachDecisionRenewsTheSessionIdOfItsEventsAndTheReactivationIsReported) {
  show(L"GoogleChrome", 1, true);
  show(L"GoogleToolbar", 1);
  // Chrome's own check fails with 5, but its reactivation check gives 0: not offered, yet
  // try_offer is set and the decision is true. The toolbar fails with 3 and has no second check.
  // The codes 5 and 3 come back as the events' offer reasons.
  plx::testing::script_standin(k_offer_tool, "-checkChrome 5\n-checkChromeReactivation 0\n-checkGToolbar 3\n");
  // A set drops equal ids, so two entries after two decisions prove that the ids differ.
  std::set<std::string> sessions;
  for (int decision = 0; decision < 2; ++decision) {
    SCOPED_TRACE(decision);
    EXPECT_TRUE(SetupGuiOfferEvent(context(), nullptr));
    EXPECT_FALSE(product(1).offered);
    EXPECT_TRUE(product(1).try_offer);
    const std::vector<offer_event> events = offer_events();
    ASSERT_EQ(kinds(events), (std::vector<std::int32_t>{1, 2, 2}));
    const std::string session = events[0].message.offer_run_id();
    EXPECT_EQ(session, plx::antivirus::events::OfferSessionId());
    // The length of a GUID as text without braces: 32 hex digits and 4 hyphens, the first hyphen
    // after 8 digits. Fatal, so the index below stays in range.
    ASSERT_EQ(session.size(), 36u);
    EXPECT_EQ(session[8], '-');
    // The list has no capitals, so the id must be in lower case.
    EXPECT_EQ(session.find_first_not_of("0123456789abcdef-"), std::string::npos) << session;
    for (const auto& e : events) EXPECT_EQ(e.message.offer_run_id(), session) << "one session per decision";
    sessions.insert(session);
    const auto& chrome = events[1].message;
    EXPECT_EQ(chrome.product_id(), 1u);
    EXPECT_EQ(chrome.offer_reasons(), 5u);
    EXPECT_FALSE(chrome.offered());
    EXPECT_TRUE(chrome.try_offer());
    const auto& toolbar = events[2].message;
    EXPECT_EQ(toolbar.product_id(), 3u);
    EXPECT_EQ(toolbar.offer_reasons(), 3u);
    EXPECT_FALSE(toolbar.offered() || toolbar.try_offer()) << "the toolbar has no reactivation";
  }
  EXPECT_EQ(sessions.size(), 2u) << "renewed per decision";
}

}  // namespace
}  // namespace plx::gui_testing
