// The remote offer page (page 9): which offer asks for the messaging server's document (element 431), the wait
// behind the indicator within the offer's time limit, the document shown when it loads (and only then), the
// page skipping itself without an offer while the maker's browser leaves both selections, "close" and the
// document's accept button moving on.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/process/groups/group_maps.h"
#include "ui/setup/tests/pages/remote_offer/remote_offer_fixture.h"

namespace {

namespace tn = plx::testing::net;
constexpr std::int32_t kLong = 600000;  // a time limit no test reaches

class RemoteOfferPage : public plx::setup_testing::remote_offer_test {};

TEST_F(RemoteOfferPage, ATryOfferOfTheBrowserAsksForTheDocumentAndShowsItAndItsAcceptStoresOneThenGoesNext) {
  offer(1, false, true, kLong);
  offer(4, false, false);
  show(plx::mervik::kPageRemoteOffer);
  ASSERT_TRUE(eventually([&] { return offer_shown(); })) << "the offer document did not show";
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  EXPECT_TRUE(hidden(L"dlg_bottom"));
  EXPECT_EQ(style(L"dlg_frame", "margin"), L"0");
  std::wstring tabindex;
  gui([&] { tabindex = plx::ui::window::AttributeText(offer_document(), "tabindex"); });
  EXPECT_EQ(tabindex, L"-1");
  ASSERT_EQ(offer_requests(), 1u);
  const std::string query = tn::ipm_queries(ipm).back();
  EXPECT_EQ(tn::query_value(query, "action"), "1");
  EXPECT_EQ(state_of(1), 0) << "the page starts from a declined offer";
  EXPECT_EQ(frame_answer(), 0) << "the shown offer waits for the user";

  gui([&] {
    HL_METHOD_PARAMS click{DO_CLICK};
    HELEMENT accept = in_offer(plx::strings::to_wide_utf8(tn::k_remote_offer_accept).c_str());
    ASSERT_NE(accept, nullptr);
    HTMLayoutCallBehaviorMethod(accept, &click);
  });
  ASSERT_TRUE(answers_next());
  EXPECT_EQ(state_of(1), 1);
}

TEST_F(RemoteOfferPage, WithoutAnOfferItSkipsItselfAndTheOwnBrowserLeavesBothSelections) {
  gui([&] {
    LocalStorage& s = store();
    s.offer_manager = std::make_shared<plx::offering::ProductManager>();
    ASSERT_TRUE(s.offer_manager->CreateProduct(4));
    for (LocalStorage::GroupMaps* maps : {&s.selected_groups, &s.initial_selected_groups})
      maps->try_emplace(plx::setup_testing::k_program_part, false).first->second.Set(L"qis_cmp_kelvane", 1);
  });
  offer(4, false, false, kLong);  // a page that waited would not answer within the test
  show(plx::mervik::kPageRemoteOffer);
  ASSERT_TRUE(answers_next());
  EXPECT_EQ(offer_requests(), 0u);
  EXPECT_EQ(state_of(4), 0);
  gui([&] {
    LocalStorage& s = store();
    for (LocalStorage::GroupMaps* maps : {&s.selected_groups, &s.initial_selected_groups})
      EXPECT_FALSE(maps->at(plx::setup_testing::k_program_part).IsSelected(L"qis_cmp_kelvane"));
  });
  EXPECT_FALSE(engine_selected(L"qis_cmp_kelvane")) << "the engine's own selection too";
}

TEST_F(RemoteOfferPage, TheOwnBrowsersOfferAsksForTheDocumentWhenThePartnersIsNotOffered) {
  offer(1, false, false, kLong);
  offer(4, true, false);
  show(plx::mervik::kPageRemoteOffer);
  ASSERT_TRUE(eventually([&] { return offer_shown(); }));
  EXPECT_EQ(offer_requests(), 1u);
  EXPECT_EQ(state_of(4), 0);
}

// The messaging server's offer is the URL offer: a check box on the remote page names an installer.
class RemoteUrlOffer : public plx::setup_testing::remote_offer_test {
 protected:
  static constexpr char kInstaller[] = "https://downloads.dorad.test/offer/partner_setup.exe";
  void declare_offer() override { tn::serve_url_offer(ipm, kInstaller, any_number(), "/quiet", 3); }
  void click_in_offer(const char* id) {
    gui([&] {
      HL_METHOD_PARAMS click{DO_CLICK};
      HELEMENT element = in_offer(plx::strings::to_wide_utf8(id).c_str());
      ASSERT_NE(element, nullptr) << id;
      HTMLayoutCallBehaviorMethod(element, &click);
    });
  }
};

TEST_F(RemoteUrlOffer, ItsBoxRecordsTheInstallerAndTheAcceptButtonMovesOn) {
  offer(1, true, false, kLong);
  show(plx::mervik::kPageRemoteOffer);
  ASSERT_TRUE(eventually([&] { return offer_shown(); })) << "the offer document did not show";
  ASSERT_NO_FATAL_FAILURE(click_in_offer("url_offer"));  // unchecked
  ASSERT_NO_FATAL_FAILURE(click_in_offer("url_offer"));  // checked again
  ASSERT_NO_FATAL_FAILURE(click_in_offer(tn::k_remote_offer_accept));
  ASSERT_TRUE(answers_next());
  EXPECT_EQ(state_of(1), 1);
  gui([&] {
    const plx::offering::RemoteOffer& url_offer = *store().offer_manager->remote_offer();
    EXPECT_TRUE(url_offer.offered);
    EXPECT_EQ(url_offer.offer_result, 1);
    EXPECT_EQ(url_offer.url, plx::strings::to_wide_utf8(kInstaller));
    EXPECT_EQ(url_offer.installer_arguments, L"/quiet");
    EXPECT_EQ(url_offer.product_id, 3);
  });
}

// The offer document is held back by the server until the test lets it go.
class RemoteOfferWaiting : public plx::setup_testing::remote_offer_test {
 protected:
  tn::remote_offer_options offer_options() const override {
    tn::remote_offer_options held = any_number();
    held.held = true;
    return held;
  }
  // Shows the page and waits until it asked for the document.
  void show_waiting() {
    show(plx::mervik::kPageRemoteOffer);
    ASSERT_TRUE(eventually([&] { return offer_requests() == 1; })) << "the document was not asked for";
  }
};

TEST_F(RemoteOfferWaiting, ADocumentInAnotherFrameChangesNothingButTheOfferFramesTabIndex) {
  offer(1, true, false, kLong);
  ASSERT_NO_FATAL_FAILURE(show_waiting());
  EXPECT_FALSE(hidden(L"unlimited_progress"));
  EXPECT_TRUE(hidden(L"remote_offer"));
  const std::wstring url = plx::strings::to_wide_utf8(page_url(plx::setup_testing::origin::other_http));
  gui([&] {
    HELEMENT frame = nullptr;
    ASSERT_EQ(HTMLayoutCreateElement("frame", nullptr, &frame), HL_OK);
    ASSERT_EQ(HTMLayoutInsertElement(frame, window()->GetElementById(L"body"), 0x7FFFFFFF), HL_OK);
    HTMLayoutSetAttributeByName(frame, "id", L"other_frame");
    ASSERT_EQ(HTMLayoutRequestElementData(frame, url.c_str(), HLRT_DATA_HTML, nullptr), HL_OK);
  });
  ASSERT_TRUE(eventually([&] {
    bool loaded = false;
    gui([&] {
      HELEMENT other = window()->GetElementById(L"other_frame");
      HELEMENT document = nullptr;
      loaded = other && HTMLayoutGetNthChild(other, 0, &document) == HL_OK && document;
    });
    return loaded;
  })) << "the other document did not load";
  EXPECT_FALSE(hidden(L"unlimited_progress"));
  EXPECT_TRUE(hidden(L"remote_offer"));
  EXPECT_FALSE(hidden(L"dlg_bottom"));
  EXPECT_EQ(frame_answer(), 0);

  ipm.release_held();
  ASSERT_TRUE(eventually([&] { return offer_shown(); }));
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  EXPECT_TRUE(hidden(L"dlg_bottom"));
}

TEST_F(RemoteOfferWaiting, CloseGoesNextWithoutAQuestion) {
  offer(1, true, false, kLong);
  ASSERT_NO_FATAL_FAILURE(show_waiting());
  engine_click(L"close");
  ASSERT_TRUE(answers_next());
  EXPECT_EQ(window()->ModalDialog(), nullptr) << "no quit question";
}

// On a machine whose clock runs four times as fast.
class RemoteOfferTimeLimit : public RemoteOfferWaiting {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = RemoteOfferWaiting::profile();
    p.time_scale = 4;
    return p;
  }
};

TEST_F(RemoteOfferTimeLimit, AnOfferTimeoutOfFiveSecondsWaitsFiveMachineSecondsThenGoesNext) {
  offer(1, true, false, 5000);
  const ULONGLONG start = GetTickCount64();
  ASSERT_NO_FATAL_FAILURE(show_waiting());
  ASSERT_TRUE(answers_next());
  EXPECT_GE(GetTickCount64() - start, 5000u);
  EXPECT_TRUE(hidden(L"unlimited_progress"));
  EXPECT_TRUE(hidden(L"remote_offer")) << "the document never came";
}

}  // namespace
