// The installation of the accepted offers against the signed offer tool stand-in: no accepted product (no
// page switch), a failing product's box (the browser's with its download link) and event while the next is
// still installed, the delayed installation's phases that install nothing, and the progress share of each
// product (indeterminate while its installer runs, following the product's own percent).
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gui/offers/setup_gui_offers.h"
#include "engine/gui/tests/support/offers_fixture.h"
#include "platform/registry/registry.h"

namespace plx::gui_testing {
namespace {

using plx::mervik::SetupGuiInstallProducts;

// Checks what SetupGuiInstallProducts leaves behind for a given set of accepted products. A test
// marks products as accepted, scripts the exit codes of the offer tool, passes a progress share
// and then compares the return value with the recorded window steps, tool command lines and
// events. The session id set in the fixture ties the events to the run. The last test runs the
// installation on a second thread, so that the bar can be observed while an installer is held.
constexpr char kSession[] = "6f1c2a8e-0b3d-4e5f-9a7b-1c2d3e4f5a6b";

class OfferInstallation : public offers_test {
 protected:
  void SetUp() override {
    offers_test::SetUp();
    plx::antivirus::events::OfferSessionId() = kSession;
  }
  // Keeps the order and any repeats, so a page switched to twice would show up as two entries.
  // rfind with position 0 is a prefix test.
  static std::vector<std::wstring> pages(const std::vector<std::wstring>& steps) {
    std::vector<std::wstring> found;
    for (const std::wstring& step : steps) {
      if (step.rfind(L"page ", 0) == 0) found.push_back(step);
    }
    return found;
  }
  // Product id and error of each 1.13.4.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> installs() {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    for (const offer_event& e : offer_events()) {
      // EXPECT rather than ASSERT: a mismatch is reported, and the list is still returned in full
      // for the caller's comparison.
      EXPECT_EQ(e.kind, 4);
      EXPECT_EQ(e.message.offer_run_id(), kSession);
      found.emplace_back(e.message.product_id(), e.message.install_return());
    }
    return found;
  }
};

TEST_F(OfferInstallation, WithoutAnAcceptedProductNoPageSwitchesAndNothingRuns) {
  product(1).offered = true;  // offered, declined
  product(1).state = 0;
  product(3).state = 1;       // accepted, never offered
  // Being offered and being accepted are both required; each product here meets just one of the
  // two.
  EXPECT_FALSE(SetupGuiInstallProducts(150));
  const std::vector<std::wstring> steps = walked();
  EXPECT_TRUE(pages(steps).empty());
  EXPECT_TRUE(boxes(steps).empty());
  EXPECT_TRUE(tool_runs().empty());
  EXPECT_TRUE(installs().empty());
}

TEST_F(OfferInstallation, AFailingProductShowsItsBoxAndEventAndTheNextIsStillInstalled) {
  for (const std::int32_t id : {1, 3, 4}) accept(id);
  // A line pairs a command line switch with the exit code for it: products 1 and 4 fail with 5,
  // product 3 succeeds with 0.
  plx::testing::script_standin(k_offer_tool, "-installChrome 5\n-installGToolbar 0\n/install_kelvane 5\n");
  EXPECT_TRUE(SetupGuiInstallProducts(300)) << "the toolbar was installed";
  const std::vector<std::wstring> steps = walked();
  // One switch for three products: the page is shown once for the whole run, not per product.
  EXPECT_EQ(pages(steps), std::vector<std::wstring>{L"page 6"});
  EXPECT_EQ(boxes(steps),
            (std::vector<std::wstring>{
                L"box |Installation of Google Chrome has failed.|16",
                L"box |Installation of Kelvane Browser has failed.|16|<a id=\"link_1\" class=\"hyper\" "
                L"href=\"https://browser.dorad.test:443/download/\">Download Kelvane Browser</a>"}));
  const std::vector<std::string> runs = tool_runs();
  // ASSERT, because the lines below index into the list.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].rfind("-installGToolbar", 0), 0u) << runs[1];
  EXPECT_EQ(runs[2].rfind("/install_kelvane", 0), 0u) << runs[2];
  // A successful installation sends its event too, with error 0, and the events follow the
  // installation order.
  EXPECT_EQ(installs(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 5}, {3, 0}, {4, 5}}));
  EXPECT_EQ(product(1).install_return, 5);
  EXPECT_TRUE(product(3).install_tried);
}

TEST_F(OfferInstallation, TheBrowsersLinkFollowsTheBrand) {
  const struct {
    std::int32_t edition;
    const wchar_t* link;  // null: no second text
  } rows[] = {{15, L"https://browser.xal.test:443/download/"}, {22, L"https://browser.dorad.test:443/download/"},
              {30, nullptr}};
  accept(4);
  plx::testing::script_standin(k_offer_tool, "/install_kelvane 1603\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.edition);
    storage.edition = row.edition;
    EXPECT_FALSE(SetupGuiInstallProducts(100));
    // One box per row holds only because walked() hands out the steps since its previous call, not
    // those of earlier rows.
    const std::vector<std::wstring> shown = boxes(walked());
    ASSERT_EQ(shown.size(), 1u);
    const std::wstring plain = L"box |Installation of Kelvane Browser has failed.|16";
    if (!row.link) {
      EXPECT_EQ(shown[0], plain);
    } else {
      // Compares only up to the end of the opening tag, so the link's label is left unchecked
      // here.
      EXPECT_EQ(shown[0].rfind(plain + L"|<a id=\"link_1\" class=\"hyper\" href=\"" + row.link + L"\">", 0), 0u)
          << std::string(shown[0].begin(), shown[0].end());
    }
  }
}

TEST_F(OfferInstallation, TheDelayedInstallationsPhasesInstallNothingUntilItHasFinished) {
  const struct {
    std::int32_t phase;
    bool installs;
  } rows[] = {{1, false}, {2, false}, {3, true}};
  accept(1);
  plx::testing::script_standin(k_offer_tool, "-installChrome 5\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.phase);
    storage.delayed_phase = row.phase;
    // Unlike the steps, the tool's runs add up over the rows, so only the difference belongs to
    // this one.
    const std::size_t runs_before = tool_runs().size();
    // False in all three rows: phases 1 and 2 install nothing, and in phase 3 the installer fails
    // with 5. The run count below tells the two cases apart.
    EXPECT_FALSE(SetupGuiInstallProducts(150));
    EXPECT_EQ(tool_runs().size() - runs_before, row.installs ? 1u : 0u);
    EXPECT_EQ(boxes(walked()).size(), row.installs ? 1u : 0u) << "a box only for a real failure";
    // A skipped product still sends its event, with error 0.
    EXPECT_EQ(installs(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, row.installs ? 5u : 0u}}));
  }
}

TEST_F(OfferInstallation, EachProductHasItsShareIndeterminateWhileItsInstallerRunsFollowingItsPercent) {
  accept(1);
  accept(3);
  // Manual-reset, so a single SetEvent also lets the second product's installer through, which
  // runs the same script.
  HANDLE hold = CreateEventW(nullptr, TRUE, FALSE, L"offer_installer_hold");
  ASSERT_NE(hold, nullptr);
  plx::testing::script_standin(k_offer_tool, "hold offer_installer_hold\n* 0\n");
  hub.SetRange0(10000, 0);
  // Starting at 1000 rather than 0 shows that the shares are added to the position already
  // reached.
  hub.SetPosition0(1000, 0);
  std::atomic<bool> installed{false};
  // The share of 600 is split evenly between the two products, 300 each.
  std::thread engine_thread([&] { installed = SetupGuiInstallProducts(600); });

  // Chrome's installer runs: the bar is indeterminate with its text, and its updater's percent moves the bar
  // within its half.
  const bool started = eventually([] { return tool_runs().size() == 1; });
  EXPECT_TRUE(started);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                            L"SOFTWARE\\Google\\Update\\ClientState\\{8A69D345-D564-463C-AFF1-A69D9E530F96}", 0,
                            nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD downloaded = 40;  // of the download: 30 % of the whole installation
  ASSERT_EQ(RegSetValueExW(key, L"DownloadProgressPercent", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&downloaded),
                           sizeof downloaded),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // 30 % of the first product's 300 is 90, so the bar has to reach 1090. It is polled because the
  // engine thread picks up the registry value in its own time.
  EXPECT_TRUE(eventually([&] { return hub.GetPosition0() == 1000 + 300 * 30 / 100; })) << hub.GetPosition0();
  const std::vector<std::wstring> while_running = progress().calls();
  EXPECT_NE(std::find(while_running.begin(), while_running.end(), L"description Installing Google Chrome ..."),
            while_running.end());
  // Still the last call although the position has moved: following the percent does not make the
  // bar determinate.
  EXPECT_EQ(while_running.back(), L"indeterminate 1");
  EXPECT_NE(std::find(while_running.begin(), while_running.end(), L"cancel 0"), while_running.end());

  // Has to come before the join, since the engine thread is waiting for the held installer.
  SetEvent(hold);
  engine_thread.join();
  CloseHandle(hold);
  EXPECT_TRUE(installed);
  // The toolbar's installer reported no percent here, yet its 300 is added in full: 1000 + 300 +
  // 300 = 1600.
  EXPECT_EQ(hub.GetPosition0(), 1000u + 600u) << "both shares in full";
  const std::vector<std::wstring> calls = progress().calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), L"description Installing Google Toolbar ..."), calls.end());
  EXPECT_EQ(calls.back(), L"indeterminate 0") << "the bar is determinate again at the end";
  EXPECT_EQ(pages(walked()), std::vector<std::wstring>{L"page 6"});
}

}  // namespace
}  // namespace plx::gui_testing
