// The action page: the online uninstall screen in time (shown without the frame's button bar, its choice
// carried out), too late (the built-in choice stays with the bar), not asked for with a screen reader, and
// the editions that cannot change the product.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/action/action_page_fixture.h"

namespace {

namespace tn = plx::testing::net;
using plx::setup_testing::action_page_test;

TEST_F(action_page_test, TheOnlinePageInTimeTakesTheContentAndItsChoiceIsCarriedOut) {
  storage.install_type = 5;
  ASSERT_NE(show_action(), nullptr);
  record_next();
  ASSERT_TRUE(eventually([&] { return !hidden(L"online_version"); })) << "the online page did not show";
  EXPECT_TRUE(hidden(L"dlg_bottom"));
  EXPECT_TRUE(hidden(L"offline_version"));
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  const std::vector<std::string> queries = tn::ipm_queries(ipm);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(tn::query_value(queries[0], "action"), "1");
  EXPECT_EQ(tn::query_value(queries[0], "p_elm"), "261");

  engine_click(L"uninstall_screen_repair");
  EXPECT_EQ(clicks(), std::vector<std::wstring>{L"next"});
  int kind = 0;
  gui([&] { kind = storage.install_type; });
  EXPECT_EQ(kind, 4) << "repair";
}

// The online page's answer waits for the test past the page's three seconds. Real time: the held answer must
// be let go within the engine's thirty machine seconds for a load, or it never arrives at all.
class ActionLatePage : public action_page_test {
 protected:
  double time_scale() const override { return 1; }
  void declare_ipm() override {
    tn::remote_offer_options held;
    held.held = true;
    tn::serve_uninstall_screen(ipm, held);
  }
};

TEST_F(ActionLatePage, LeavesTheBuiltInChoiceWithTheButtonBarAndTheLatePageDoesNotReplaceIt) {
  PxBehav_Action* page = show_action();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(ipm.wait_for_requests(1));
  ASSERT_TRUE(eventually([&] { return !hidden(L"offline_version"); })) << "the fallback did not come";
  ipm.release_held();
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  bool fell_back = false;
  gui([&] { fell_back = page->FellBack(); });
  EXPECT_TRUE(fell_back);

  ASSERT_TRUE(eventually([&] { return online_loaded(); })) << "the late page did not arrive";
  EXPECT_TRUE(hidden(L"online_version"));
  EXPECT_FALSE(hidden(L"offline_version"));
  EXPECT_FALSE(hidden(L"dlg_bottom"));
  EXPECT_TRUE(hidden(L"unlimited_progress"));
}

// Nothing is declared: the strict server fails the test for any request.
class ActionScreenReader : public action_page_test {
 protected:
  double time_scale() const override { return 1; }  // nothing here waits for the machine's clock
  void declare_ipm() override {}
  void SetUp() override {
    engine.reader = true;
    action_page_test::SetUp();
  }
};

TEST_F(ActionScreenReader, ShowsTheBuiltInChoiceAtOnceAndAsksForNoPage) {
  ASSERT_NE(show_action(), nullptr);
  EXPECT_FALSE(hidden(L"offline_version"));
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  EXPECT_TRUE(hidden(L"online_version"));
  EXPECT_EQ(text(L"txt1"), L"Do you have any problem with Dorad?");
  EXPECT_EQ(text(L"txt3"), L"Repair");
  EXPECT_EQ(attribute(L"txt5", "px_command"), L"app:uninstall_screen:uninstall");

  record_next();
  engine_click(L"txt4");
  EXPECT_EQ(clicks(), std::vector<std::wstring>{L"next"});
  int kind = 0;
  gui([&] { kind = storage.install_type; });
  EXPECT_EQ(kind, 3) << "change";
  EXPECT_TRUE(tn::ipm_queries(ipm).empty());
}

TEST_F(ActionScreenReader, TheEditionsThatCannotChangeTheProductHideChange) {
  const struct {
    std::int32_t edition;
    bool hidden;
  } rows[] = {{1, false}, {14, true}, {17, true}, {18, true}, {19, false}, {20, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.edition);
    storage.edition = r.edition;
    ASSERT_NE(show_action(), nullptr);
    EXPECT_EQ(hidden(L"txt4"), r.hidden);
    EXPECT_FALSE(hidden(L"txt3"));
    EXPECT_FALSE(hidden(L"txt5"));
  }
}

}  // namespace
