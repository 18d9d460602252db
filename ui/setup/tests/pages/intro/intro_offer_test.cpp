// The intro's offer area over the local in-product-messaging server (HTTPS on 127.0.0.1): the remote offer is
// one GET with action 1, element 76 and the address's keys in order, its document shows the offer envelope
// once loaded, a document that is not the frame's own changes nothing, the own browser's component leaves
// both selections before the remote offer is asked for, and the offer flags of the local offer products as
// the page's offer decision sets them.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "framework/strings/conversions.h"
#include "offers/product_manager.h"
#include "tests/support/signed_standins.h"
#include "ui/setup/tests/pages/intro/intro_page_fixture.h"
#include "ui/setup/tests/support/ipm_address.h"
#include "ui/window/element_lookup.h"

namespace {

namespace tn = plx::testing::net;
using plx::setup_testing::intro_page_test;

constexpr const wchar_t* kTool = L"C:\\Setup\\plxOfferTool.exe";

// The remote offer's document of the "remote_offer" frame: the uid of its root (0 when none has loaded).
UINT loaded_document(HWND window) {
  HELEMENT frame = FindElementById("remote_offer", window);
  HELEMENT document = nullptr;
  if (!frame || HTMLayoutGetNthChild(frame, 0, &document) != HL_OK || !document) return 0;
  return plx::ui::window::UidOf(document);
}

// Exactly one GET per showing: the strict server fails a second one.
class IntroRemoteOffer : public intro_page_test {};

TEST_F(IntroRemoteOffer, IsOneGetWithItsKeysInOrderAndItsDocumentShowsTheEnvelope) {
  ASSERT_FALSE(storage.offer_manager) << "no offers store: the remote offer is asked for";
  show(plx::mervik::kPageIntro);
  PxBehav_Intro* page = intro();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->RemoteOfferRequested(), 1);
  ASSERT_TRUE(eventually([&] { return !hidden(L"offer_envelope"); })) << "the offer document never loaded";
  EXPECT_FALSE(hidden(L"remote_offer"));
  EXPECT_TRUE(hidden(L"local_offer"));
  EXPECT_EQ(attribute(plx::strings::to_wide_utf8(tn::k_remote_offer_accept).c_str(), "px_command"),
            L"{app:offer:GoogleChrome:1}{app:offer:NextStep}")
      << "the server's page is in the frame";
  EXPECT_EQ(state_of(L"express_install") & (STATE_FOCUS | STATE_FOCUSABLE), STATE_FOCUS | STATE_FOCUSABLE);
  const std::optional<RECT> area = box(L"offer_envelope");
  const std::optional<RECT> button = box(L"express_install");
  ASSERT_TRUE(area && button);
  EXPECT_GT(area->bottom - area->top, 0) << "the offer area takes its room once shown";
  EXPECT_GE(area->top, button->bottom) << "below the buttons";
  keep_picture("intro_with_remote_offer");
  bool untabbable = false;
  gui([&] {
    HELEMENT document = nullptr;
    HTMLayoutGetElementByUID(hwnd(), loaded_document(hwnd()), &document);
    untabbable = plx::ui::window::AttributeText(document, "tabindex") == L"-1";
  });
  EXPECT_TRUE(untabbable) << "the offer's document is taken out of the tab order";

  const std::vector<std::string> queries = tn::ipm_queries(ipm);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(ipm.requests().front().method, "GET");
  const std::wstring url =
      L"https://" + storage.ipm_server + std::wstring(queries[0].begin(), queries[0].end());
  const plx::setup_testing::ipm_address address = plx::setup_testing::read_ipm_address(url);
  const std::vector<std::string> keys = tn::query_keys(queries[0]);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[0], "action");
  EXPECT_EQ(keys[1], "p_elm");
  EXPECT_EQ(tn::query_value(queries[0], "action"), "1");
  EXPECT_EQ(tn::query_value(queries[0], "p_elm"), "76");
  EXPECT_EQ(address[L"p_scr"], L"intro");
  EXPECT_EQ(address[L"p_pro"].empty(), false);
  EXPECT_EQ(plx::setup_testing::ipm_key_order_fault(address.names()), "");
  for (const char* key : {"p_osv", "p_cpua", "p_lid", "p_lan", "p_lng", "p_hid", "p_bld", "p_sbi", "p_wndwidth",
                          "p_wndheight", "p_srid", "p_pav"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
}

// Two showings, each answer held until the test lets them go.
class IntroLateOffer : public intro_page_test {
 protected:
  void declare_ipm() override {
    tn::remote_offer_options held;
    held.times = 2;
    held.held = true;
    tn::serve_remote_offer(ipm, held);
  }
};

TEST_F(IntroLateOffer, ADocumentThatIsNotTheFramesOwnChangesNothing) {
  show(plx::mervik::kPageIntro);
  ASSERT_TRUE(ipm.wait_for_requests(1));
  // The page is left while its offer is on the way, and shown anew: the first frame is gone with it.
  show(plx::setup_testing::k_bare_page);
  EXPECT_EQ(intro(), nullptr);
  show(plx::mervik::kPageIntro);
  ASSERT_TRUE(ipm.wait_for_requests(2));
  EXPECT_TRUE(hidden(L"offer_envelope"));
  ipm.release_held();
  ASSERT_TRUE(eventually([&] { return !hidden(L"offer_envelope"); }));
  UINT uid = 0;
  std::size_t documents = 0;
  gui([&] {
    uid = loaded_document(hwnd());
    HELEMENT frame = FindElementById("remote_offer", hwnd());
    UINT count = 0;
    HTMLayoutGetChildrenCount(frame, &count);
    documents = count;
  });
  ASSERT_NE(uid, 0u);
  EXPECT_EQ(documents, 1u) << "only the new frame's document";

  // Any other document's word changes nothing; the frame's own shows the area again.
  set_attribute(L"offer_envelope", "hidden", L"");
  PxBehav_Intro* page = intro();
  ASSERT_NE(page, nullptr);
  UINT body_uid = 0;
  gui([&] { body_uid = plx::ui::window::UidOf(window()->GetElementById(L"body")); });
  for (const UINT other : {uid + 1000, body_uid}) {
    gui([&] { page->OnDocumentLoaded(other, hwnd()); });
    EXPECT_TRUE(hidden(L"offer_envelope")) << "uid " << other;
  }
  gui([&] { page->OnDocumentLoaded(uid, hwnd()); });
  EXPECT_FALSE(hidden(L"offer_envelope"));
}

// Any number of showings.
class IntroOffers : public intro_page_test {
 protected:
  void SetUp() override {
    intro_page_test::SetUp();
    storage.offer_manager = std::make_shared<plx::offering::ProductManager>();
    for (const std::int32_t id : {1, 3, 4}) ASSERT_TRUE(storage.offer_manager->CreateProduct(id));
  }
  plx::offering::Product& product(std::int32_t id) { return *storage.offer_manager->GetProduct(id); }
};

TEST_F(IntroOffers, TheOwnBrowserOnLeavesBothSelectionsBeforeTheRemoteOfferIsAskedFor) {
  const struct {
    std::int32_t state;  // "Kelvane" in the offer states
    bool deselected;
  } rows[] = {{1, true}, {0, false}, {2, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "offer state " << r.state);
    storage.offer_states = {{L"Kelvane", r.state}};
    product(4).state = 1;
    for (auto* maps : {&storage.selected_groups, &storage.initial_selected_groups}) {
      maps->clear();
      maps->try_emplace(L"program", false).first->second.Set(L"qis_cmp_kelvane", 1);
    }
    const std::size_t refreshes_before = engine.refreshes().size();
    const std::size_t requests_before = ipm.requests().size();
    show(plx::mervik::kPageIntro);
    PxBehav_Intro* page = intro();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->RemoteOfferRequested(), 1) << "no local offer is chosen: the remote one is asked for";
    ASSERT_TRUE(ipm.wait_for_requests(requests_before + 1));

    const auto refreshes = engine.refreshes();
    const std::vector<plx::setup_testing::intro_notify::refresh> fresh(refreshes.begin() + refreshes_before,
                                                                       refreshes.end());
    const plx::mervik::ObjectMap& selected = storage.selected_groups.at(L"program");
    const plx::mervik::ObjectMap& recommended = storage.initial_selected_groups.at(L"program");
    if (!r.deselected) {
      EXPECT_TRUE(fresh.empty());
      EXPECT_EQ(product(4).state, 1);
      EXPECT_TRUE(selected.IsSelected(L"qis_cmp_kelvane"));
      continue;
    }
    ASSERT_EQ(fresh.size(), 2u);
    std::set<const plx::mervik::ObjectMap*> maps;
    for (const auto& call : fresh) {
      EXPECT_EQ(call.part, L"program");
      EXPECT_EQ(call.group, L"qis_cmp_kelvane");
      EXPECT_FALSE(call.select);
      EXPECT_TRUE(call.recompute);
      maps.insert(call.map);
    }
    EXPECT_EQ(maps, (std::set<const plx::mervik::ObjectMap*>{&selected, &recommended})) << "once per map";
    EXPECT_FALSE(selected.IsSelected(L"qis_cmp_kelvane"));
    EXPECT_FALSE(recommended.IsSelected(L"qis_cmp_kelvane"));
    EXPECT_EQ(product(4).state, 0) << "its offer result: declined";
  }
}

// The products' flags come from the page's own offer decision, over the offer tool stand-in; a local offer
// page is chosen exactly when the flag is set, by the products it offers, and the remote offer is then not
// asked for.
TEST_F(IntroOffers, TheLocalOfferFlagFollowsTheOfferedProductsThatAreOn) {
  struct row {
    bool browser_on, browser_offered, browser_tried, toolbar_on, toolbar_offered;
    bool shown;
    const wchar_t* page;  // in the local offer frame
  };
  const row rows[] = {
      {true, true, false, false, false, true, L"res:chrome"},
      {true, false, true, false, false, true, L"res:chrome"},
      {false, true, false, false, false, false, nullptr},
      {true, false, false, false, false, false, nullptr},
      {false, false, false, true, true, true, L"res:gtoolbar"},
      {false, false, false, true, false, false, nullptr},
      {false, false, false, false, true, false, nullptr},
      {true, true, false, true, true, true, L"res:google"},
  };
  storage.offer_manager->tool_path = kTool;
  plx::testing::place_standin(kTool);
  storage.offer_options[L"GoogleChrome"].show_in_intro = 2;
  storage.offer_options[L"GoogleChrome"].use_try_offer = true;
  storage.offer_options[L"GoogleToolbar"].show_in_intro = 2;
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.browser_on << r.browser_offered << r.browser_tried << r.toolbar_on
                                    << r.toolbar_offered);
    storage.offer_states = {{L"GoogleChrome", r.browser_on ? 1 : 0}, {L"GoogleToolbar", r.toolbar_on ? 1 : 0}};
    plx::testing::script_standin(kTool, std::string("-checkChrome ") + (r.browser_offered ? "0" : "7") +
                                            "\n-checkChromeReactivation " + (r.browser_tried ? "0" : "7") +
                                            "\n-checkGToolbar " + (r.toolbar_offered ? "0" : "7") + "\n");
    storage.offers_shown_on_intro = !r.shown;
    const std::size_t requests_before = ipm.requests().size();
    show(plx::mervik::kPageIntro);
    ASSERT_NE(intro(), nullptr);
    EXPECT_EQ(product(1).offered, r.browser_offered) << "decided by the page";
    EXPECT_EQ(product(1).try_offer, r.browser_tried);
    EXPECT_EQ(product(3).offered, r.toolbar_offered);
    EXPECT_EQ(storage.offers_shown_on_intro, r.shown);
    EXPECT_EQ(intro()->RemoteOfferRequested(), r.shown ? 0 : 1) << "a local offer page instead of the remote one";
    if (!r.shown) {
      EXPECT_TRUE(ipm.wait_for_requests(requests_before + 1));
      continue;
    }
    std::wstring url;
    EXPECT_TRUE(eventually([&] {
      gui([&] {
        HELEMENT frame = FindElementById("local_offer", hwnd());
        HELEMENT document = nullptr;
        if (frame && HTMLayoutGetNthChild(frame, 0, &document) == HL_OK && document)
          HTMLayoutGetElementDocumentUrl(
              document, [](LPCWSTR text, UINT n, LPVOID into) { static_cast<std::wstring*>(into)->assign(text, n); },
              &url);
      });
      return url == r.page;
    })) << "the local offer frame holds '" << plx::strings::ToUtf8(url) << "'";
  }
}

// A run's offers leave the offer states empty: the products' own states say which offer is on.
TEST_F(IntroOffers, WithoutOfferStatesTheProductsOwnStatesChooseTheLocalOffer) {
  storage.offer_manager->tool_path = kTool;
  plx::testing::place_standin(kTool);
  plx::testing::script_standin(kTool, "* 0\n");
  storage.offer_options[L"GoogleChrome"].show_in_intro = 2;
  storage.offer_states.clear();
  const struct {
    std::int32_t state;
    bool shown;
  } rows[] = {{1, true}, {0, false}, {2, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "browser state " << r.state);
    product(1).state = r.state;
    product(3).state = 0;
    product(4).state = 0;
    const std::size_t requests_before = ipm.requests().size();
    show(plx::mervik::kPageIntro);
    ASSERT_NE(intro(), nullptr);
    EXPECT_TRUE(product(1).offered);
    EXPECT_EQ(storage.offers_shown_on_intro, r.shown);
    EXPECT_EQ(intro()->RemoteOfferRequested(), r.shown ? 0 : 1);
    if (!r.shown) {
      EXPECT_TRUE(ipm.wait_for_requests(requests_before + 1));
    }
  }
}

}  // namespace
