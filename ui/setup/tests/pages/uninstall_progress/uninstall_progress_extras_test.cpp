// The uninstall progress page's remote survey and search-provider hint: the survey (element 262 of the
// messaging service) shows once its document has arrived, and only the document of the address the page asked
// at; safe mode and a screen reader ask for none. The hint follows the option "ShowDoradSearchInfo" and the
// per-user "BrowserState" text's search provider, blanks and letter case aside; its link opens the messaging
// service's search help in the user's browser.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "ui/setup/tests/pages/uninstall_progress/uninstall_progress_page_fixture.h"
#include "ui/setup/tests/support/browser_links.h"

namespace {

namespace net = plx::testing::net;

// Shows the uninstall progress page against the local messaging server and checks the queries the
// server received, the survey address the page kept and which sections are visible. The survey
// tests hold the server's answer back: one releases it, the other hands documents straight to the
// window's load handler. The tests that expect no survey look for an empty address and an empty
// query list. Tests that vary the setup data or the stored browser state do so between stop_gui
// and start_gui, so that the page is shown afresh with the new values.
class UninstallSurvey : public plx::setup_testing::uninstall_progress_page_test {
 protected:
  // The survey's answer waits for the test.
  void declare_ipm() override {
    net::remote_offer_options held;
    held.held = true;
    net::serve_remote_survey(ipm, held);
  }
  // Hands the window a loaded document as its loader does.
  void report_loaded(const std::wstring& uri, std::string data) {
    // The text is taken by value because the notification wants a pointer to writable bytes. It
    // carries a length of its own, so an empty string arrives as a document of size 0 with status
    // 200.
    gui([&] {
      HL_DATA_LOADED loaded{{window()->GetHwnd(), 0, HLN_DATA_LOADED}, uri.c_str(), reinterpret_cast<BYTE*>(data.data()),
                            static_cast<DWORD>(data.size()), HLRT_DATA_HTML, 200};
      window()->OnDataLoaded(loaded);
    });
  }
};

TEST_F(UninstallSurvey, TheSurveyShowsWhenItsDocumentArrives) {
  PxBehav_UninstallProgress* page = show_page();
  ASSERT_NE(page, nullptr);
  // The request may reach the server after the page is shown, hence the wait; it is an ASSERT
  // because front() on an empty list is undefined.
  ASSERT_TRUE(eventually([&] { return !net::ipm_queries(ipm).empty(); })) << "no survey request";
  const std::string query = net::ipm_queries(ipm).front();
  EXPECT_EQ(net::query_value(query, "action"), "1");
  EXPECT_EQ(net::query_value(query, "p_elm"), "262");
  EXPECT_EQ(net::query_value(query, "p_scr"), "uninstall_progress");
  // Only the start is compared, as the port after the colon belongs to the running test server.
  EXPECT_EQ(page->SurveyUrl().rfind(L"https://127.0.0.1:", 0), 0u);
  EXPECT_FALSE(shown(L"survey_section")) << "the answer is still held";

  ipm.release_held();
  EXPECT_TRUE(eventually([&] { return shown(L"survey_section"); }));
  gui([&] {
    HELEMENT frame = window()->GetElementById(L"remote_survey_frame");
    HELEMENT document = nullptr;
    // The loaded document is the frame element's first child. A failed ASSERT leaves only the
    // lambda, which is enough to keep a null document from the search below.
    ASSERT_TRUE(frame && HTMLayoutGetNthChild(frame, 0, &document) == HL_OK && document);
    EXPECT_NE(plx::ui::window::FirstVisited(document, nullptr, "id", L"remote_survey_body"), nullptr);
  });
}

TEST_F(UninstallSurvey, ADocumentReportedUnderAnotherAddressLeavesItHidden) {
  PxBehav_UninstallProgress* page = show_page();
  ASSERT_NE(page, nullptr);
  const std::wstring asked = page->SurveyUrl();
  ASSERT_FALSE(asked.empty());
  ASSERT_TRUE(eventually([&] { return !net::ipm_queries(ipm).empty(); })) << "no survey request";
  std::wstring upper_scheme = asked;
  // Replaces the five letters "https", giving an address that differs in letter case alone.
  upper_scheme.replace(0, 5, L"HTTPS");
  // Near misses in each direction: one longer than the address, one in other case, one a character
  // short and one unrelated. A comparison by prefix or without regard to case would let one of
  // them through.
  for (const std::wstring& other : {asked + L"&p_x=1", upper_scheme, asked.substr(0, asked.size() - 1),
                                    std::wstring(L"res:uninstall_progress")}) {
    SCOPED_TRACE(testing::PrintToString(other));
    // The document is the real one, so the address is the only reason left to refuse it.
    report_loaded(other, net::remote_survey_document());
    EXPECT_FALSE(shown(L"survey_section"));
  }
  report_loaded(asked, "");
  EXPECT_FALSE(shown(L"survey_section")) << "no data is no document";
  // The refused reports before this one do not use up the survey: the right address with data
  // still shows it. The server's own answer is held throughout, so it cannot be what makes the
  // section visible.
  report_loaded(asked, net::remote_survey_document());
  EXPECT_TRUE(shown(L"survey_section")) << "the address asked at";
}

// Nothing may be asked of the server.
class UninstallWithoutSurvey : public plx::setup_testing::uninstall_progress_page_test {
 protected:
  void declare_ipm() override {}
};

TEST_F(UninstallWithoutSurvey, AScreenReaderOrAnotherEditionAsksForNoSurvey) {
  struct row {
    const char* name;
    bool screen_reader;
    std::int32_t edition;
  };
  // Each row changes one condition and leaves the other at its usual value, so each is shown to be
  // enough by itself.
  for (const row& r : {row{"screen reader", true, 1}, row{"business edition", false, 14}}) {
    SCOPED_TRACE(r.name);
    stop_gui();
    notify.screen_reader = r.screen_reader;
    storage.edition = r.edition;
    ASSERT_TRUE(start_gui());
    PxBehav_UninstallProgress* page = show_page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->SurveyUrl(), L"");
    EXPECT_FALSE(shown(L"survey_section"));
  }
  // Asked once after the loop, so it covers the runs of both rows.
  EXPECT_TRUE(net::ipm_queries(ipm).empty());
}

class UninstallInSafeMode : public UninstallWithoutSurvey {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = UninstallWithoutSurvey::profile();
    p.safe_mode = 1;
    return p;
  }
};

TEST_F(UninstallInSafeMode, NoSurveyIsAskedFor) {
  // Makes sure the profile's safe mode is what Windows' own call reports, where 1 means a
  // fail-safe boot without network; otherwise the missing survey would prove nothing.
  ASSERT_EQ(GetSystemMetrics(SM_CLEANBOOT), 1);
  PxBehav_UninstallProgress* page = show_page();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->SurveyUrl(), L"");
  EXPECT_TRUE(net::ipm_queries(ipm).empty());
}

class UninstallSearchHint : public plx::setup_testing::uninstall_progress_page_test {
 protected:
  static void store_browser_state(const std::wstring& text) {
    const std::wstring key = ProductRegistryRoot() + L"\\Dorad Bruncle";
    // The size is in bytes and includes the terminating null: a text of 2 characters is stored as
    // (2 + 1) * 2 = 6 bytes.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"BrowserState", REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
};

TEST_F(UninstallSearchHint, TheHintFollowsTheOptionAndTheBrowsersSearchProvider) {
  struct row {
    const char* name;
    bool option;
    std::optional<std::wstring> state;  // nullopt: no value (the fresh machine's, so first)
    bool shown;
  };
  // One browser with the brand's provider is enough even if another uses "bing", and both
  // "pxsearch" and "PX" count as the brand's. The row with "px" as a name and "sp" as its value
  // has the right words in the wrong places and must not match. The value stays in the registry
  // from row to row, as nothing here deletes it.
  const row rows[] = {
      {"no value", true, std::nullopt, false},
      {"the brand's provider", true, LR"({"gc": {"sp": "pxsearch"}, "ie": {"sp": "bing"}})", true},
      {"blanks around the colon, upper case", true, L"{\"ie\": {\"SP\" \t:\n \"PX\"}}", true},
      {"another provider", true, LR"({"gc": {"sp": "bing"}, "ff": {"px": "sp"}})", false},
      {"a member that only ends in sp", true, LR"({"gc": {"xsp": "pxsearch"}})", false},
      {"the option off", false, LR"({"gc": {"sp": "pxsearch"}})", false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    stop_gui();
    storage.show_search_info = r.option;
    if (r.state) {
      ASSERT_NO_FATAL_FAILURE(store_browser_state(*r.state));
    }
    ASSERT_TRUE(start_gui());
    ASSERT_NE(show_page(), nullptr);
    for (const wchar_t* id : {L"up_search_info_1", L"up_search_info_2", L"up_search_info_3"}) {
      EXPECT_EQ(!has(id, "hidden"), r.shown) << testing::PrintToString(std::wstring(id));
      // Checked in every row: the elements carry their text id whether or not the hint is shown.
      EXPECT_EQ(attribute(id, "IDS"), L"1514");
    }
    if (r.shown) {
      EXPECT_EQ(text(L"up_search_info_1").rfind(L"You're still using Dorad Search.", 0), 0u);
      EXPECT_EQ(text(L"search_info"), L"easy steps.");
    }
  }
}

TEST_F(UninstallSearchHint, TheHintsLinkOpensTheSearchHelpInTheBrowser) {
  plx::setup_testing::browser_links browser;
  ASSERT_NO_FATAL_FAILURE(browser.install());
  stop_gui();
  storage.show_search_info = true;
  ASSERT_NO_FATAL_FAILURE(store_browser_state(LR"({"gc": {"sp": "pxsearch"}})"));
  ASSERT_TRUE(start_gui());
  ASSERT_NE(show_page(), nullptr);
  ASSERT_FALSE(has(L"up_search_info_1", "hidden"));
  const std::vector<std::wstring> links = browser.opened_by(
      [&] { person_click(L"search_info"); }, 1, [&](const std::wstring& link) { gui([&] { app()->OpenUrl(link); }); });
  // Stops the test before links[0] is read from an empty list.
  ASSERT_EQ(links.size(), 1u);
  // The server value is joined directly to the first parameter, so it has to end where the
  // parameters begin. The closing "&" makes the element number exact: 3140 would not match.
  const std::wstring expected = L"https://" + net::ipm_server_value(ipm) + L"action=2&p_elm=314&";
  EXPECT_EQ(links[0].rfind(expected, 0), 0u) << testing::PrintToString(links[0]);
}

}  // namespace
