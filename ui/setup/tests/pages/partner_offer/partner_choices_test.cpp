// The user's choices on the partner pages: what each check box stores in its product (the chrome page's two
// boxes together), what the pages show of the products' offers, a page without its product, and the choice
// events on leaving, one per product held, changed or not.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/partner_offer/partner_page_fixture.h"

namespace {

using plx::setup_testing::k_offer_session;
using plx::setup_testing::offer_choice;

// Before Windows 10, so that the default-browser box shows and can be clicked.
class PartnerChoices : public plx::setup_testing::partner_page_test {
 protected:
  // The fixture's profile() copies this pair into the machine, and a major version below 10 also
  // gives it build 9600.
  std::pair<DWORD, DWORD> windows_version() const override { return {6, 3}; }
};

// One state holds both boxes: 0 is neither, 1 the installation, 2 the installation and the default
// browser. In the third row the clicks take it from -1 to 1, to 2, then to 0, and the last click
// clears the default box as well.
TEST_F(PartnerChoices, TheChromePagesBoxesStoreOneTwoOrZeroAndUncheckingInstallClearsDefault) {
  const struct {
    // A start of -1 shows both boxes empty, just as 0 would.
    std::int32_t start;
    std::vector<const wchar_t*> clicks;
    std::int32_t state;
    bool install;
    bool make_default;
  } rows[] = {
      {-1, {L"chrome_install"}, 1, true, false},
      {-1, {L"chrome_install", L"chrome_default"}, 2, true, true},
      {-1, {L"chrome_install", L"chrome_default", L"chrome_install"}, 0, false, false},
      {2, {L"chrome_install"}, 0, false, false},
      {2, {L"chrome_default"}, 1, true, false},
      {1, {L"chrome_default"}, 2, true, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "from " << r.start << ", " << r.clicks.size() << " clicks");
    // The offer is set before the page is shown, because the checks right after show() expect the
    // boxes to reflect it already.
    offer(1, true, false, r.start);
    show(plx::mervik::kPageBrowserOffer);
    EXPECT_EQ(checked(L"chrome_install"), r.start > 0);
    EXPECT_EQ(checked(L"chrome_default"), r.start == 2);
    EXPECT_FALSE(hidden(L"chrome_txt1"));
    EXPECT_TRUE(hidden(L"chrome_relaunch_offer"));
    for (const wchar_t* id : r.clicks) engine_click(id);
    // state_of gives -100 when the product is missing, so a lost product cannot pass for an
    // unchecked 0.
    EXPECT_EQ(state_of(1), r.state);
    EXPECT_EQ(checked(L"chrome_install"), r.install);
    EXPECT_EQ(checked(L"chrome_default"), r.make_default);
  }
}

// The stored value depends on the box, not only on the product: google_chrome_install stores 2 for
// product 1, while chrome_try stores 1 for the same product.
TEST_F(PartnerChoices, EachBoxStoresItsProductsChoice) {
  const struct {
    std::int32_t page;
    bool try_offer;
    const wchar_t* box;
    std::int32_t product;
    std::int32_t state;
  } rows[] = {
      {plx::mervik::kPageSearchOffer, false, L"google_chrome_install", 1, 2},
      {plx::mervik::kPageSearchOffer, true, L"chrome_try", 1, 1},
      {plx::mervik::kPageSearchOffer, false, L"google_toolbar_install", 3, 1},
      {plx::mervik::kPageBrowserOffer, true, L"chrome_try", 1, 1},
      {plx::mervik::kPageToolbarOffer, false, L"gtoolbar_install", 3, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "page " << r.page << ", " << testing::PrintToString(std::wstring(r.box)));
    // Product 1 is offered either as an installation or as a try, never as both, which decides
    // which of its boxes the page shows.
    offer(1, !r.try_offer, r.try_offer, 0);
    offer(3, true, false, 0);
    show(r.page);
    EXPECT_FALSE(hidden(r.box));
    EXPECT_FALSE(checked(r.box));
    engine_click(r.box);
    EXPECT_EQ(state_of(r.product), r.state) << "checked";
    engine_click(r.box);
    EXPECT_EQ(state_of(r.product), 0) << "unchecked again";
    // The third click shows that unchecking loses nothing: google_chrome_install goes 2, 0, 2 and
    // does not come back as 1.
    engine_click(r.box);
    EXPECT_EQ(state_of(r.product), r.state) << "checked again";
  }
}

TEST_F(PartnerChoices, TheTryOfferShowsItsOwnBoxAndTextInPlaceOfTheInstallation) {
  offer(1, false, true, 1);
  offer(3, true, false, 1);
  show(plx::mervik::kPageSearchOffer);
  EXPECT_FALSE(hidden(L"chrome_try"));
  EXPECT_FALSE(hidden(L"google_txt5"));
  EXPECT_TRUE(checked(L"chrome_try"));
  EXPECT_TRUE(hidden(L"google_chrome_install"));
  EXPECT_TRUE(hidden(L"google_txt2"));
  EXPECT_TRUE(checked(L"google_toolbar_install"));

  // No new offer() in between: the second page must show the same stored state of product 1 in its
  // own elements.
  show(plx::mervik::kPageBrowserOffer);
  EXPECT_FALSE(hidden(L"chrome_relaunch_offer"));
  EXPECT_FALSE(hidden(L"chrome_txt5"));
  EXPECT_TRUE(checked(L"chrome_try"));
  EXPECT_TRUE(hidden(L"chrome_offer"));
  EXPECT_TRUE(hidden(L"chrome_txt1"));
}

// Leaving the search page reports products 1 and 3 in that order. Product 3 is then clicked from 0
// to 1 and reported again on leaving the toolbar page, and product 1 is reported a second time,
// unchanged, on leaving the browser page.
TEST_F(PartnerChoices, LeavingReportsEachHeldProductsChoiceEvenUnchanged) {
  offer(1, true, false, 1);
  offer(3, true, false, 0);
  show(plx::mervik::kPageSearchOffer);
  EXPECT_EQ(choice_events(), std::vector<offer_choice>{}) << "nothing before leaving";
  show(plx::mervik::kPageToolbarOffer);
  engine_click(L"gtoolbar_install");
  show(plx::mervik::kPageBrowserOffer);
  // Shown only to leave the browser page; without this step the fourth event would not come.
  show(plx::setup_testing::k_bare_page);
  EXPECT_EQ(choice_events(), (std::vector<offer_choice>{{1, 1, k_offer_session},
                                                        {3, 0, k_offer_session},
                                                        {3, 1, k_offer_session},
                                                        {1, 1, k_offer_session}}));
}

// The intro loads a partner page into a frame of its own page: there the page binds its own root block, and
// the page around it keeps its behaviour.
TEST_F(PartnerChoices, InAFrameOfAnotherPageThePageBindsItsOwnBlock) {
  offer(1, true, false, 2);
  show(plx::setup_testing::k_bare_page);
  // Elements are touched on the GUI thread. A failed ASSERT here leaves only the lambda, and the
  // wait below is what then ends the test.
  gui([&] {
    HELEMENT frame = nullptr;
    ASSERT_EQ(HTMLayoutCreateElement("frame", nullptr, &frame), HL_OK);
    // The large index is past the last child, so the frame is appended at the end of the body.
    ASSERT_EQ(HTMLayoutInsertElement(frame, window()->GetElementById(L"body"), 0x7FFFFFFF), HL_OK);
    HTMLayoutSetAttributeByName(frame, "id", L"local_offer");
    ASSERT_EQ(HTMLayoutRequestElementData(frame, L"res:chrome", HLRT_DATA_HTML, nullptr), HL_OK);
  });
  // The page fills itself after the request, hence the wait. Asking for the id first makes sure
  // the block is there before its hidden mark counts.
  ASSERT_TRUE(eventually([&] { return has(L"chrome_offer", "id") && !hidden(L"chrome_offer"); }))
      << "the browser page did not fill itself";
  EXPECT_TRUE(checked(L"chrome_install"));
  EXPECT_TRUE(checked(L"chrome_default"));
  bool frame_page_bound = false;
  gui([&] { frame_page_bound = frame_behaviour() && frame_behaviour()->IsAttached(); });
  EXPECT_TRUE(frame_page_bound) << "the page around the frame keeps its own behaviour";
  engine_click(L"chrome_default");
  // The click takes the state from 2 to 1, which shows that the framed page's boxes reach the
  // product too.
  EXPECT_EQ(state_of(1), 1);
}

// The offers hold only the maker's browser: no page has its product.
class PartnerPagesWithoutProducts : public PartnerChoices {
 protected:
  // With product 4 alone in the store, lookups of 1 and 3 give null.
  std::vector<std::int32_t> products() const override { return {4}; }
};

// Product 4 is offered with state 1, so a page that stored a click in whatever product it found
// would change that 1. The boxes are clicked even where the row expects them hidden.
TEST_F(PartnerPagesWithoutProducts, KeepTheOptionalElementsHiddenAndIgnoreTheirBoxes) {
  const struct {
    std::int32_t page;
    std::vector<const wchar_t*> hidden;
    std::vector<const wchar_t*> boxes;
  } rows[] = {
      {plx::mervik::kPageSearchOffer,
       {L"google_txt2", L"google_txt5", L"chrome_try", L"google_chrome_install"},
       {L"google_toolbar_install", L"google_chrome_install", L"chrome_try"}},
      {plx::mervik::kPageBrowserOffer,
       {L"chrome_offer", L"chrome_relaunch_offer", L"chrome_txt1", L"chrome_txt5"},
       {L"chrome_install", L"chrome_default", L"chrome_try"}},
      {plx::mervik::kPageToolbarOffer, {}, {L"gtoolbar_install"}},
  };
  offer(4, true, false, 1);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "page " << r.page);
    show(r.page);
    for (const wchar_t* id : r.hidden) EXPECT_TRUE(hidden(id)) << testing::PrintToString(std::wstring(id));
    for (const wchar_t* id : r.boxes) engine_click(id);
    EXPECT_EQ(state_of(4), 1) << "another product's choice stays";
  }
  // Each show() in the loop leaves the page before it; this one leaves the last, so the empty
  // event list covers all three pages.
  show(plx::setup_testing::k_bare_page);
  EXPECT_EQ(choice_events(), std::vector<offer_choice>{}) << "no product, no choice event";
}

}  // namespace
