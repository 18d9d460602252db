// The partner offer pages. The user's choices: what each check box stores in its product (the chrome page's
// two boxes together), what the pages show of the products' offers, a page without its product, and the
// choice events on leaving, one per product held, changed or not. The browser's labels by Windows version
// and setup language: from Windows 10 on, and in German and French before it, the google page's browser box
// says "also install" (2400) and the chrome page hides its default-browser box; otherwise the box offers the
// default browser (2204) and the default box shows. The links reach the user's browser (the stand-in the
// https and http classes name): the partner's terms in the setup language's underscore locale, the browser's
// privacy page as it is (the toolbar's terms by plain HTTP), and the google page's help at the messaging
// address of action 2, element 296.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/setup/tests/pages/partner_offer/partner_page_fixture.h"
#include "ui/setup/tests/support/browser_links.h"
#include "ui/setup/tests/support/ipm_address.h"

namespace {

using plx::setup_testing::k_offer_session;
using plx::setup_testing::offer_choice;

// Before Windows 10, so that the default-browser box shows and can be clicked.
class PartnerChoices : public plx::setup_testing::partner_page_test {
 protected:
  // PartnerPagesWithoutProducts derives from this class and so runs on 6.3 as well; PartnerLabels
  // and PartnerLinks derive from the common fixture and do not get this version.
  std::pair<DWORD, DWORD> windows_version() const override { return {6, 3}; }
};

// One number holds both boxes: 0 for neither, 1 for install alone, 2 for install and default. In
// the third row the clicks take it from -1 to 1, then 2, then 0, so unchecking install drops the
// default choice too instead of falling back to 1.
TEST_F(PartnerChoices, TheChromePagesBoxesStoreOneTwoOrZeroAndUncheckingInstallClearsDefault) {
  const struct {
    // The state stored before the page is shown. -1 must show both boxes unchecked, since only a
    // number above 0 checks the install box.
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
    offer(1, true, false, r.start);
    show(plx::mervik::kPageBrowserOffer);
    EXPECT_EQ(checked(L"chrome_install"), r.start > 0);
    EXPECT_EQ(checked(L"chrome_default"), r.start == 2);
    EXPECT_FALSE(hidden(L"chrome_txt1"));
    EXPECT_TRUE(hidden(L"chrome_relaunch_offer"));
    // The clicks run in order on one showing of the page, and the state is compared after the last
    // of them; the values in between are not checked.
    for (const wchar_t* id : r.clicks) engine_click(id);
    EXPECT_EQ(state_of(1), r.state);
    EXPECT_EQ(checked(L"chrome_install"), r.install);
    EXPECT_EQ(checked(L"chrome_default"), r.make_default);
  }
}

TEST_F(PartnerChoices, EachBoxStoresItsProductsChoice) {
  const struct {
    std::int32_t page;
    // Selects which of product 1's two offer flags is set: the installation or the try offer, not
    // both.
    bool try_offer;
    const wchar_t* box;
    std::int32_t product;
    // The number stored when the box is checked. google_chrome_install stores 2 because on this
    // Windows version that single box offers the default browser; the other boxes store 1.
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
    offer(1, !r.try_offer, r.try_offer, 0);
    // Product 3 is offered in the rows for product 1 as well, so the search page is filled with
    // both products there.
    offer(3, true, false, 0);
    show(r.page);
    EXPECT_FALSE(hidden(r.box));
    EXPECT_FALSE(checked(r.box));
    engine_click(r.box);
    EXPECT_EQ(state_of(r.product), r.state) << "checked";
    // Three clicks prove a real toggle: for google_chrome_install the state goes 0, 2, 0, 2. A box
    // that only set its number, or worked once, would fail at the second or third click.
    engine_click(r.box);
    EXPECT_EQ(state_of(r.product), 0) << "unchecked again";
    engine_click(r.box);
    EXPECT_EQ(state_of(r.product), r.state) << "checked again";
  }
}

TEST_F(PartnerChoices, TheTryOfferShowsItsOwnBoxAndTextInPlaceOfTheInstallation) {
  // The last argument is the stored choice. With 1 the try offer is already accepted, so
  // chrome_try must come up checked without a click.
  offer(1, false, true, 1);
  offer(3, true, false, 1);
  show(plx::mervik::kPageSearchOffer);
  EXPECT_FALSE(hidden(L"chrome_try"));
  EXPECT_FALSE(hidden(L"google_txt5"));
  EXPECT_TRUE(checked(L"chrome_try"));
  EXPECT_TRUE(hidden(L"google_chrome_install"));
  EXPECT_TRUE(hidden(L"google_txt2"));
  // The toolbar's box keeps its own stored choice of 1; product 1's try offer has no effect on it.
  EXPECT_TRUE(checked(L"google_toolbar_install"));

  // Both pages read product 1's choice, so the try box is checked here too although nothing was
  // clicked.
  show(plx::mervik::kPageBrowserOffer);
  EXPECT_FALSE(hidden(L"chrome_relaunch_offer"));
  EXPECT_FALSE(hidden(L"chrome_txt5"));
  EXPECT_TRUE(checked(L"chrome_try"));
  EXPECT_TRUE(hidden(L"chrome_offer"));
  EXPECT_TRUE(hidden(L"chrome_txt1"));
}

// The expected list follows the pages in the order they are left: the search page reports products
// 1 and 3, the toolbar page product 3, the browser page product 1. A product on two pages is
// therefore reported twice, with the choice it had at that moment.
TEST_F(PartnerChoices, LeavingReportsEachHeldProductsChoiceEvenUnchanged) {
  offer(1, true, false, 1);
  offer(3, true, false, 0);
  show(plx::mervik::kPageSearchOffer);
  EXPECT_EQ(choice_events(), std::vector<offer_choice>{}) << "nothing before leaving";
  show(plx::mervik::kPageToolbarOffer);
  // Takes product 3 from 0 to 1 between two leavings, which is why the list holds both {3, 0} and
  // {3, 1}.
  engine_click(L"gtoolbar_install");
  show(plx::mervik::kPageBrowserOffer);
  // Showing one more page is what makes the browser page report; without it the last event would
  // be absent.
  show(plx::setup_testing::k_bare_page);
  EXPECT_EQ(choice_events(), (std::vector<offer_choice>{{1, 1, k_offer_session},
                                                        {3, 0, k_offer_session},
                                                        {3, 1, k_offer_session},
                                                        {1, 1, k_offer_session}}));
}

// The intro loads a partner page into a frame of its own page: there the page binds its own root block, and
// the page around it keeps its behaviour.
TEST_F(PartnerChoices, InAFrameOfAnotherPageThePageBindsItsOwnBlock) {
  // With 2 stored, both boxes must come up checked inside the frame, which shows that the framed
  // page read the product's state.
  offer(1, true, false, 2);
  show(plx::setup_testing::k_bare_page);
  gui([&] {
    HELEMENT frame = nullptr;
    ASSERT_EQ(HTMLayoutCreateElement("frame", nullptr, &frame), HL_OK);
    // A position beyond the last child appends the frame at the end of the body.
    ASSERT_EQ(HTMLayoutInsertElement(frame, window()->GetElementById(L"body"), 0x7FFFFFFF), HL_OK);
    HTMLayoutSetAttributeByName(frame, "id", L"local_offer");
    // The content can arrive after this call has returned, hence the polling below before anything
    // on the framed page is read.
    ASSERT_EQ(HTMLayoutRequestElementData(frame, L"res:chrome", HLRT_DATA_HTML, nullptr), HL_OK);
  });
  // The presence test comes first, so hidden() is asked only about an element that exists.
  ASSERT_TRUE(eventually([&] { return has(L"chrome_offer", "id") && !hidden(L"chrome_offer"); }))
      << "the browser page did not fill itself";
  EXPECT_TRUE(checked(L"chrome_install"));
  EXPECT_TRUE(checked(L"chrome_default"));
  bool frame_page_bound = false;
  gui([&] { frame_page_bound = frame_behaviour() && frame_behaviour()->IsAttached(); });
  EXPECT_TRUE(frame_page_bound) << "the page around the frame keeps its own behaviour";
  // From 2, unchecking the default box must leave 1: the click reaches the framed page's own
  // handler and install stays chosen.
  engine_click(L"chrome_default");
  EXPECT_EQ(state_of(1), 1);
}

// The offers hold only the maker's browser: no page has its product.
class PartnerPagesWithoutProducts : public PartnerChoices {
 protected:
  // Products 1 and 3, which the other tests offer, are not held here, so the three pages find
  // nothing to bind.
  std::vector<std::int32_t> products() const override { return {4}; }
};

TEST_F(PartnerPagesWithoutProducts, KeepTheOptionalElementsHiddenAndIgnoreTheirBoxes) {
  const struct {
    std::int32_t page;
    // Empty for the toolbar page: that row checks only that the click is ignored.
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
  // Product 4 starts at 1 so that a click stored in the wrong product would show as a changed
  // number.
  offer(4, true, false, 1);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "page " << r.page);
    show(r.page);
    for (const wchar_t* id : r.hidden) EXPECT_TRUE(hidden(id)) << testing::PrintToString(std::wstring(id));
    // The boxes expected to be hidden are clicked too, so ignoring a click must not depend on the
    // box being out of sight.
    for (const wchar_t* id : r.boxes) engine_click(id);
    EXPECT_EQ(state_of(4), 1) << "another product's choice stays";
  }
  // Leaves the last of the three pages, so that each of them has had its chance to report before
  // the events are read.
  show(plx::setup_testing::k_bare_page);
  EXPECT_EQ(choice_events(), std::vector<offer_choice>{}) << "no product, no choice event";
}

}  // namespace

namespace {

struct label_case {
  DWORD major;
  DWORD minor;
  std::uint16_t language;
  const wchar_t* browser_ids;  // of google_chrome_install
  bool default_box_shown;
};

// GoogleTest finds this by the type's namespace, so it has to stay beside label_case; a failure
// then names the system and language instead of printing raw bytes.
void PrintTo(const label_case& c, std::ostream* out) {
  *out << "Windows " << c.major << "." << c.minor << ", language " << c.language;
}

class PartnerLabels : public plx::setup_testing::partner_page_test,
                      public testing::WithParamInterface<label_case> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so it can already be read when
  // the base class asks for the version.
  std::pair<DWORD, DWORD> windows_version() const override { return {GetParam().major, GetParam().minor}; }
};

TEST_P(PartnerLabels, FollowTheWindowsVersionAndTheLanguage) {
  const label_case& c = GetParam();
  // Set before the first page is shown, because the labels are chosen for the page as it is shown.
  storage.language = c.language;
  offer(1, true, false, 0);
  offer(3, true, false, 0);

  show(plx::mervik::kPageSearchOffer);
  EXPECT_EQ(attribute(L"google_chrome_install", "IDS"), std::wstring(c.browser_ids));
  EXPECT_FALSE(hidden(L"google_chrome_install"));
  // Only the English rows compare wording; the German and French rows are told apart by the IDS
  // number alone.
  if (c.language == 1033) {
    const std::wstring expected = std::wstring(c.browser_ids) == L"2400" ? L"Yes, also install the Google Chrome web browser"
                                                                        : L"Yes, install Google Chrome as my default browser";
    EXPECT_EQ(text(L"google_chrome_install"), expected);
    EXPECT_EQ(text(L"google_terms"), L"Google Licensing Agreement");
  }

  show(plx::mervik::kPageBrowserOffer);
  EXPECT_FALSE(hidden(L"chrome_offer"));
  // Unlike the google page's box, this one has label 2400 in all rows; what varies on this page is
  // whether the default box shows.
  EXPECT_EQ(attribute(L"chrome_install", "IDS"), std::wstring(L"2400"));
  EXPECT_EQ(hidden(L"chrome_default"), !c.default_box_shown);
  if (c.language == 1033) {
    EXPECT_EQ(text(L"chrome_default"), L"Make Google Chrome my default browser");
  }
}

// The German and French rows on 6.3 expect the same as English on 10.0, which leaves English on
// 6.3 as the one row with label 2204 and a visible default box.
INSTANTIATE_TEST_SUITE_P(Systems, PartnerLabels,
                         testing::Values(label_case{10, 0, 1033, L"2400", false}, label_case{6, 3, 1033, L"2204", true},
                                         label_case{6, 3, 1031, L"2400", false}, label_case{6, 3, 1036, L"2400", false}));

}  // namespace

namespace {

class PartnerLinks : public plx::setup_testing::partner_page_test {
 protected:
  void SetUp() override {
    partner_page_test::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be looked
    // for here before the window is used.
    if (HasFatalFailure()) return;
    // Of the addresses in the table below, the toolbar's terms are the one that uses plain HTTP.
    browser_.install({L"http"});
    offer(1, true, false, 0);
    offer(3, true, false, 0);
  }
  // The first callback makes the click; the second opens a marker address through the
  // application's own OpenUrl, on the GUI thread.
  std::vector<std::wstring> links_opened_by(const wchar_t* link) {
    return browser_.opened_by([&] { engine_click(link); }, 1,
                              [&](const std::wstring& marker) { gui([&] { app()->OpenUrl(marker); }); });
  }

 private:
  plx::setup_testing::browser_links browser_;
};

TEST_F(PartnerLinks, OpenThePartnersPagesWithTheUnderscoreLocale) {
  const struct {
    std::int32_t page;
    const wchar_t* link;
    const wchar_t* url;
  } rows[] = {
      {plx::mervik::kPageSearchOffer, L"google_terms", L"https://www.google.test/intl/en_US/policies/terms/"},
      {plx::mervik::kPageBrowserOffer, L"chrome_terms",
       L"https://www.google.test/intl/en_US/chrome/browser/privacy/eula_text.html"},
      {plx::mervik::kPageBrowserOffer, L"chrome_priv_policy", L"https://www.google.test/chrome/browser/privacy/"},
      {plx::mervik::kPageToolbarOffer, L"gtoolbar_terms",
       L"http://toolbar.google.test/intl/en_US/toolbar/ie/partnereula.html"},
      {plx::mervik::kPageToolbarOffer, L"gtoolbar_priv_policy", L"https://www.google.test/chrome/browser/privacy/"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(r.link)));
    show(r.page);
    // The whole list is compared, so a link that opened a second address would fail as well.
    EXPECT_EQ(links_opened_by(r.link), std::vector<std::wstring>{r.url});
    EXPECT_EQ(frame_answer(), plx::mervik::kGuiNoAnswer) << "a link answers nothing";
  }
}

TEST_F(PartnerLinks, LearnMoreOpensTheMessagingAddressOfActionTwoAndElement296) {
  show(plx::mervik::kPageSearchOffer);
  const std::vector<std::wstring> links = links_opened_by(L"learn_more");
  // Fatal, because links[0] is read next and must exist.
  ASSERT_EQ(links.size(), 1u);
  const plx::setup_testing::ipm_address address = plx::setup_testing::read_ipm_address(links[0]);
  // The server comes from the setup data and is compared with it, not with a fixed address.
  EXPECT_EQ(address.server, storage.ipm_server);
  EXPECT_EQ(address[L"action"], L"2");
  EXPECT_EQ(address[L"p_elm"], L"296");
  // Product 1 was offered with 0 in SetUp, so any other number would mean that the link acted like
  // a box.
  EXPECT_EQ(state_of(1), 0) << "a link chooses nothing";
}

}  // namespace
