// The window core puts a page of the resources into a window: the page by its name (with or without the
// "IDR_HTM_" prefix, or a string id naming it), a missing page or sheet reported as 13, the root's direction,
// language, product and DPI attributes by the UI language and the system DPI, elements by id, frames loaded
// from the resources or failing with the document-ready event, and the owned window sized to the document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/html_view.h"
#include "tests/support/network_fixture.h"
#include "ui/hosted/hosted_windows.h"
#include "ui/hosted/pxhtm_wnd.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/tests/support/core_fixture.h"
#include "ui/window/element_lookup.h"

namespace {

using plx::testing::attribute_of;
using plx::testing::by_id;
using plx::testing::root_of;
using plx::testing::text_of;
using plx::ui_testing::core_test;
using plx::ui_testing::core_window;

// Both helpers look the tree up anew on each call, because every Attach puts in a new document and
// a handle kept from the earlier one would not belong to the page shown. They touch the engine's
// elements, so the tests call them inside on_gui.
class window_core_test : public core_test {
 protected:
  HELEMENT root() { return root_of(window().GetHwnd()); }
  HELEMENT element(const wchar_t* id) { return by_id(root(), id); }
  // The left edge of the element's border box in the view.
  static LONG left_of(HELEMENT e) {
    RECT box{};
    HTMLayoutGetElementLocation(e, &box, HL_VIEW_RELATIVE | HL_BORDER_BOX);
    return box.left;
  }
  // Shows the page again in `language` as the setup does: the fixed UI language, the thread's UI language.
  void reattach_in(WORD language) {
    // All three settings come before Attach, since the page is localised and its root attributes
    // are written while it loads. They are made in the GUI thread because SetThreadUILanguage
    // affects only the thread that calls it.
    on_gui([&] {
      UiLanguageId = language;
      SetupHostedFlag = true;
      SetThreadUILanguage(language);
      EXPECT_EQ(window().Attach(L"IDR_HTM_TEST", nullptr, false, nullptr), 0u);
    });
  }
  // UiLanguageId and SetupHostedFlag are globals that outlive the fixture, so they go back to 1033
  // and false here. Without this, a test running after the language cases would still load its
  // page in Hebrew.
  void TearDown() override {
    UiLanguageId = 1033;
    SetupHostedFlag = false;
    core_test::TearDown();
  }
};

TEST_F(window_core_test, AttachShowsTheLocalisedPageWithTheRootAttributesAndRegistersTheCore) {
  ASSERT_EQ(attach(L"IDR_HTM_TEST"), 0u);
  on_gui([&] {
    EXPECT_EQ(window().m_PageName, L"IDR_HTM_TEST");
    EXPECT_EQ(window().m_ShortPageName, L"TEST");
    EXPECT_TRUE(window().m_DocumentReady);
    EXPECT_EQ(text_of(element(L"title")), L"Welcome to the test page");
    HELEMENT body = plx::testing::select_one(root(), L"body");
    // 96 DPI is the unscaled Windows value, hence the step of 100%.
    for (const auto& [name, value] : {std::pair{"dir", L"ltr"}, {"lang", L"1033"}, {"product", L""},
                                      {"dpi", L"96"}, {"dpi_step", L"100%"}})
      EXPECT_EQ(attribute_of(root(), name), value) << name;
    EXPECT_EQ(attribute_of(body, "dpi"), L"96");
    EXPECT_EQ(attribute_of(body, "dpi_step"), L"100%");
    EXPECT_EQ(attribute_of(body, "localized_logo"), L"<none>");
    EXPECT_EQ(PxHtm_Base::FromHwnd(window().GetHwnd()), &window());
    EXPECT_EQ(PxHtm_Base::FromHwnd(nullptr), nullptr);
    // The desktop is a real window that belongs to no core, so the lookup must answer null for a
    // valid handle too, not just for a null one.
    EXPECT_EQ(PxHtm_Base::FromHwnd(GetDesktopWindow()), nullptr);
  });
  // The main document's body heard that its document is ready.
  EXPECT_NE(std::find(window().events.begin(), window().events.end(), L"20B -"), window().events.end());
}

struct language_case {
  WORD language;
  const wchar_t* dir;
  const wchar_t* title;
};

TEST_F(window_core_test, TheUiLanguageGivesDirectionLanguageTextsAndTheMirroredSheet) {
  // The numbers are Windows language ids: 1033 US English, 1031 German, 1037 Hebrew. A
  // left-to-right case has to come before the Hebrew one, which compares its box with the position
  // they leave in ltr_left.
  const language_case cases[] = {
      {1033, L"ltr", L"Welcome to the test page"},
      {1031, L"ltr", L"Willkommen auf der Testseite"},
      {1037, L"rtl", L"\u05d1\u05e8\u05d5\u05db\u05d9\u05dd \u05d4\u05d1\u05d0\u05d9\u05dd"},
  };
  // Kept outside the loop to carry the position from one page to the next. If the box stood at 220
  // in the left-to-right page, it would have to be left of 120 in the mirrored one.
  LONG ltr_left = -1;
  for (const language_case& c : cases) {
    reattach_in(c.language);
    on_gui([&] {
      EXPECT_EQ(attribute_of(root(), "dir"), c.dir) << c.language;
      EXPECT_EQ(attribute_of(root(), "lang"), std::to_wstring(c.language)) << c.language;
      EXPECT_EQ(text_of(element(L"title")), c.title) << c.language;
      HELEMENT box = element(L"box");
      const bool rtl = c.language == 1037;
      // The page's sheet keeps the box 220 pixels off its side: the left one, or mirrored the right one.
      EXPECT_EQ(plx::testing::style_value(box, rtl ? "margin-right" : "margin-left"), L"220px") << c.language;
      if (!rtl) ltr_left = left_of(box);
      else EXPECT_LT(left_of(box), ltr_left - 100) << "the box moved to the other side";
    });
  }
}

// One call of Attach: the name goes in, error is its result, and page_name and short_name are what
// the core's members must hold afterwards.
struct page_case {
  LPCWSTR name;
  DWORD error;
  const wchar_t* page_name;
  const wchar_t* short_name;
  const wchar_t* element;  // an element the page shows, none for an empty window
};

TEST_F(window_core_test, PagesByNameUrlOrStringIdAndAMissingOne) {
  // Only the "IDR_HTM_" prefix is cut for the short name: "IDR_HTM_TEST" gives "TEST", while
  // "res:window_inner" has no such prefix and stays whole. The string id 64002 is resolved first,
  // so the core holds the name that the string contains and not the number. A page that is not
  // found leaves both names empty.
  const page_case cases[] = {
      {L"IDR_HTM_TEST", 0, L"IDR_HTM_TEST", L"TEST", L"ok"},
      {L"res:window_inner", 0, L"res:window_inner", L"res:window_inner", L"only_inner"},
      {MAKEINTRESOURCEW(64002), 0, L"IDR_HTM_WINDOW_SIZED", L"WINDOW_SIZED", L"wide"},
      {L"IDR_HTM_NOT_THERE", ERROR_INVALID_DATA, L"", L"", nullptr},
  };
  for (const page_case& c : cases) {
    on_gui([&] {
      // Each case gets a new window, so that a name or document from the case before cannot be
      // taken for the result of the missing page.
      core_window fresh;
      ASSERT_TRUE(fresh.Create(0, 0, 300, 200));
      EXPECT_EQ(fresh.Attach(c.name, nullptr, false, nullptr), c.error) << c.page_name;
      EXPECT_EQ(fresh.m_PageName, c.page_name);
      EXPECT_EQ(fresh.m_ShortPageName, c.short_name);
      HELEMENT shown = root_of(fresh.GetHwnd());
      if (c.element) EXPECT_NE(by_id(shown, c.element), nullptr) << c.page_name;
      else EXPECT_EQ(shown, nullptr) << "the window stays empty";
      // Destroyed inside on_gui because Windows lets only the thread that created a window destroy
      // it.
      fresh.DestroyWindow();
    });
  }
}

TEST_F(window_core_test, AStyleSheetAppliesAndAMissingOneGives13WithThePageShown) {
  ASSERT_EQ(attach(L"IDR_HTM_TEST", L"IDR_HTM_WINDOW_SHEET_CSS"), 0u);
  on_gui([&] { EXPECT_EQ(plx::testing::style_value(element(L"ok"), "color"), L"#008000"); });
  // The same error value has two outcomes: a missing page leaves the window empty, but a missing
  // sheet still shows the page. A caller therefore cannot read a non-zero result as "nothing is
  // shown".
  ASSERT_EQ(attach(L"IDR_HTM_TEST", L"IDR_HTM_NOT_THERE_CSS"), static_cast<DWORD>(ERROR_INVALID_DATA));
  on_gui([&] { EXPECT_EQ(text_of(element(L"title")), L"Welcome to the test page"); });
}

TEST_F(window_core_test, ElementsByIdTheRootForZeroAndIdsInsideFrames) {
  ASSERT_EQ(attach(L"IDR_HTM_WINDOW_FRAMES"), 0u);
  on_gui([&] {
    PxHtm_Base& core = window();
    EXPECT_EQ(core.GetElementById(L"0"), root());
    // The leading 0 is enough to select the root; the text after it does not turn this into a
    // search for an id.
    EXPECT_EQ(core.GetElementById(L"0whatever"), root());
    EXPECT_EQ(core.GetElementById("0"), root());
    EXPECT_EQ(core.GetElementById(L"outer"), element(L"outer"));
    EXPECT_EQ(core.GetElementById("outer"), element(L"outer"));
    // The element lives in the frame's own document, so this lookup has to go on from the main
    // document into the frames.
    HELEMENT inner = core.GetElementById(L"only_inner");
    ASSERT_NE(inner, nullptr) << "the frame's document came from the resources through the load-data answer";
    EXPECT_EQ(text_of(inner), L"inner");
    EXPECT_EQ(core.GetElementById(L"nothing"), nullptr);
    // The casts choose the overload: a bare nullptr would fit the wide and the narrow version
    // equally well and would not compile.
    EXPECT_EQ(core.GetElementById(static_cast<LPCWSTR>(nullptr)), nullptr);
    EXPECT_EQ(core.GetElementById(static_cast<const char*>(nullptr)), nullptr);
  });
  core_window empty;  // no window, no document
  EXPECT_EQ(empty.GetElementById(L"0"), nullptr);
}

TEST_F(window_core_test, AFrameThatFailsHearsDocumentReadyAndAFrameDocumentLeavesTheRootAlone) {
  ASSERT_EQ(attach(L"IDR_HTM_WINDOW_FRAMES"), 0u);
  // An entry is the event's code followed by the id of the element that heard it, with "-"
  // standing for an element without an id.
  EXPECT_NE(std::find(window().events.begin(), window().events.end(), L"20B lost_frame"), window().events.end());
  EXPECT_EQ(std::count(window().events.begin(), window().events.end(), L"20B -"), 2)
      << "the body of the inner document and that of the main one";
  on_gui([&] {
    HELEMENT inner_root = nullptr;
    HTMLayoutGetParentElement(window().GetElementById(L"only_inner"), &inner_root);  // its body
    // A second step up, from the body to the root of the frame's document. The handle is passed in
    // by value, so the same variable can take the result.
    HTMLayoutGetParentElement(inner_root, &inner_root);
    // A marker that no language would produce: if the root's attributes were written again, "dir"
    // would turn back into a real direction.
    HTMLayoutSetAttributeByName(root(), "dir", L"unchanged");
    // Attach has already set the flag, so it is cleared by hand; only then does its staying false
    // show that the frame's UID was not taken for that of the main document.
    window().m_DocumentReady = false;
    EXPECT_EQ(window().OnDocumentComplete(plx::ui::window::UidOf(inner_root)), 0);
    EXPECT_EQ(attribute_of(root(), "dir"), L"unchanged");
    EXPECT_FALSE(window().m_DocumentReady);
    // A UID that names no element is reported as an error, not treated as the main document.
    EXPECT_EQ(window().InitDocument(0x7FFFFFF0u), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  });
}

TEST_F(window_core_test, TheOwnedWindowIsAChildSizedToTheMainDocumentOnly) {
  on_gui([&] {
    PxHtm_Base core;
    EXPECT_EQ(core.GetHwnd(), nullptr);
    // With true, Attach creates a child window in the given parent and shows the page there, which
    // is why GetHwnd is null before this call and gives the child's handle after it.
    ASSERT_EQ(core.Attach(L"IDR_HTM_WINDOW_SIZED", nullptr, true, window().GetHwnd()), 0u);
    PxHtm_Wnd* owned = core.GetOwnedWindow();
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(core.GetHwnd(), owned->GetSafeHwnd());
    EXPECT_EQ(::GetParent(owned->GetSafeHwnd()), window().GetHwnd());
    EXPECT_EQ(GetDlgCtrlID(owned->GetSafeHwnd()), 10000);
    EXPECT_EQ(owned->GetStyle() & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
    EXPECT_TRUE(owned->m_PageComplete);
    RECT r{};
    owned->GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 260);
    EXPECT_EQ(r.bottom - r.top, 90);
    EXPECT_EQ(PxHtm_Base::FromHwnd(owned->GetSafeHwnd()), &core);

    // A frame's document completing later leaves the size alone.
    ASSERT_EQ(core.Attach(L"IDR_HTM_WINDOW_FRAMES", nullptr, true, window().GetHwnd()), 0u);
    // A second Attach changes the page but not the window, so pointers and handles to the owned
    // window stay valid across pages.
    EXPECT_EQ(core.GetOwnedWindow(), owned) << "the owned window is reused";
    // A size set by hand as a marker: if the completion of the frame's document resized the
    // window, 33 by 22 would be lost.
    owned->SetWindowPos(nullptr, 0, 0, 33, 22, SWP_NOMOVE | SWP_NOZORDER);
    HELEMENT inner = core.GetElementById(L"only_inner");
    HELEMENT inner_root = nullptr;
    HTMLayoutGetParentElement(inner, &inner_root);
    HTMLayoutGetParentElement(inner_root, &inner_root);
    core.OnDocumentComplete(plx::ui::window::UidOf(inner_root));
    owned->GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 33);
    EXPECT_EQ(r.bottom - r.top, 22);
  });
}

TEST_F(window_core_test, ArgumentsByContextWithThePageNameAsDefault) {
  ASSERT_EQ(attach(L"IDR_HTM_TEST"), 0u);
  on_gui([&] {
    PxHtm_Base& core = window();
    // A null context stands for the current page name, so this value is filed under
    // "IDR_HTM_TEST". The page must be attached first for that name to exist. The same key under
    // "other" is a separate entry and does not overwrite this one.
    core.SetArg(L"key", L"page value", nullptr);
    core.SetArg(L"key", L"other value", L"other");
    core.SetArg(nullptr, L"ignored", nullptr);
    EXPECT_EQ(core.GetArg(L"key", nullptr), L"page value");
    EXPECT_EQ(core.GetArg(L"key", L"IDR_HTM_TEST"), L"page value") << "the page name is the default context";
    EXPECT_EQ(core.GetArg(L"key", L"other"), L"other value");
    EXPECT_EQ(core.GetArg(L"missing", nullptr), L"");
    // An unknown context does not fall back to the page's value. It gives empty text just as a
    // missing key does, so a caller cannot tell either from a stored empty value.
    EXPECT_EQ(core.GetArg(L"key", L"no such context"), L"");
    EXPECT_EQ(core.GetArg(nullptr, nullptr), L"");
  });
}

TEST_F(window_core_test, DumpHtmlWritesTheOuterHtmlUnderThePageName) {
  ASSERT_EQ(attach(L"IDR_HTM_TEST"), 0u);
  std::string expected;
  on_gui([&] {
    // The dump and the expected text are taken in one call on the GUI thread, so the page cannot
    // change between them.
    window().DumpHtml();
    expected = plx::testing::html_of(root());
  });
  // Opened as binary so that no line ending is translated before the byte-for-byte comparison.
  std::ifstream in(machine().host_c("html_dump/IDR_HTM_TEST.html"), std::ios::binary);
  ASSERT_TRUE(in.good());
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, expected);
  // The comparison above would also hold for two empty texts; this shows that the page's content
  // is really there.
  EXPECT_NE(written.find("id=\"ok\""), std::string::npos);
  // A page name that is no plain file name stays inside the folder.
  on_gui([&] {
    // Each backslash and the colon become an underscore while the dots stay, giving
    // ".._.._escaped_name". With no separator left, the dots cannot lead out of the folder.
    window().m_PageName = L"..\\..\\escaped:name";
    window().DumpHtml();
  });
  EXPECT_TRUE(std::filesystem::exists(machine().host_c("html_dump/.._.._escaped_name.html")));
}

// A behaviour the page's style names, from the application's list.
class counting_behavior : public htmlayout::behavior {
 public:
  // The name must match the "behavior" value in the page's style exactly, as that is how the
  // engine's request finds this object. Only behaviour events are subscribed to.
  counting_behavior() : behavior(HANDLE_BEHAVIOR_EVENT, "window_test_counter") {}
  void attached(HELEMENT element) override { attached_to.push_back(plx::testing::attribute_of(element, "id")); }
  BOOL handle_event(HELEMENT, HL_BEHAVIOR_EVENT_PARAMS& p) override {
    // The code is compared whole, so the same click seen in the sinking phase, where the code
    // carries an extra flag, is not counted a second time.
    if (p.code == BUTTON_CLICK) ++clicks;
    // The event is left unhandled, so it goes on to the other handlers.
    return FALSE;
  }
  std::vector<std::wstring> attached_to;
  int clicks = 0;
};

TEST_F(window_core_test, BehavioursThePageNamesComeFromTheApplicationsList) {
  auto made = std::make_unique<counting_behavior>();
  // The plain pointer is taken before the move hands ownership to the application. The checks at
  // the end read through it, so the application must still hold the behaviour by then.
  counting_behavior* counter = made.get();
  app().AddBehaviour(std::move(made));
  const std::string page =
      "<html><body><button id=\"counted\" style=\"behavior: window_test_counter\">c</button>"
      "<button id=\"unknown\" style=\"behavior: window_test_nobody\">u</button></body></html>";
  // The page has to be in place before attach, which is then called without a name and shows these
  // bytes. The iterator range leaves out the string's terminating null.
  window().m_PreloadedPage.assign(page.begin(), page.end());
  ASSERT_EQ(attach(nullptr), 0u);
  on_gui([&] {
    // Behaviours are bound through the style, so the element is updated before the events are
    // sent.
    HTMLayoutUpdateElement(root(), TRUE);
    BOOL handled = FALSE;
    HTMLayoutSendEvent(element(L"counted"), BUTTON_CLICK, element(L"counted"), 0, &handled);
    HTMLayoutSendEvent(element(L"unknown"), BUTTON_CLICK, element(L"unknown"), 0, &handled);
  });
  EXPECT_EQ(counter->attached_to, std::vector<std::wstring>{L"counted"}) << "once, on the element that names it";
  EXPECT_EQ(counter->clicks, 1);
}

// Hosted controls: the created window takes the element's "controlId" as its id when that is a number, and
// goes with its element.
TEST_F(window_core_test, AHostedControlTakesItsControlIdAndGoesWithItsElement) {
  const std::string page =
      "<html><body><widget type=\"PxHtm_Child\" id=\"numbered\" controlId=\"4321\" html=\"IDR_HTM_WINDOW_SIZED\" "
      "style=\"width: 100px; height: 40px\"></widget>"
      "<widget type=\"PxHtm_Child\" id=\"wordy\" controlId=\"many\" html=\"IDR_HTM_WINDOW_SIZED\" "
      "style=\"width: 100px; height: 40px\"></widget></body></html>";
  window().m_PreloadedPage.assign(page.begin(), page.end());
  ASSERT_EQ(attach(nullptr), 0u);
  on_gui([&] {
    // The host element's "p" attribute is the link to its control: FindHostedWindow turns that
    // text into the window's handle.
    const HWND numbered = plx::ui::hosted::FindHostedWindow(attribute_of(element(L"numbered"), "p"));
    const HWND wordy = plx::ui::hosted::FindHostedWindow(attribute_of(element(L"wordy"), "p"));
    ASSERT_NE(numbered, nullptr);
    ASSERT_NE(wordy, nullptr);
    EXPECT_EQ(GetDlgCtrlID(numbered), 4321);
    EXPECT_GE(GetDlgCtrlID(wordy), 10000) << "not a number: the id the child was made with stays";
    // Set only so that its being cleared can be seen after the element is deleted.
    window().m_MoveListener = &window();
    HTMLayoutDeleteElement(element(L"numbered"));
    HTMLayoutUpdateElement(root(), TRUE);
    EXPECT_FALSE(IsWindow(numbered)) << "the control went with its element";
    // Deleting one element takes down its own control and leaves the one beside it alone.
    EXPECT_TRUE(IsWindow(wordy));
    EXPECT_EQ(window().m_MoveListener, nullptr) << "cleared whenever a control is destroyed";
  });
}

// A page (here a preloaded one) whose frame names a URL of the local update server: the resources do not
// hold it, so the engine loads it in its own way, later, through the network.
class window_network_test : public plx::ui_testing::core_test_on<plx::testing::network_test> {};

TEST_F(window_network_test, AUrlTheResourcesDoNotHoldIsLoadedByTheEngineItself) {
  plx::testing::net::expectation request;
  request.path = "/remote.htm";
  plx::testing::net::answer page;
  page.status = 200;
  page.body = "<html><body><p id=\"remote_text\">from the server</p></body></html>";
  // The answer is registered before attach, because the engine may ask for the frame as soon as
  // the page is loaded.
  server().expect(request, page);
  // The server's port is known only at run time, so the page that names it is built here and
  // cannot come from the resources.
  const std::string preloaded = "<html><body><p id=\"local\">local</p><frame id=\"remote\" src=\"http://127.0.0.1:" +
                                std::to_string(server().port()) + "/remote.htm\"></frame></body></html>";
  window().m_PreloadedPage.assign(preloaded.begin(), preloaded.end());
  ASSERT_EQ(attach(L"IDR_HTM_NOT_THERE"), 0u) << "a preloaded page is shown in place of the resource";
  bool arrived = false;
  EXPECT_TRUE(plx::testing::wait_for_gui(
      [&] {
        // The condition is polled outside the GUI thread, so each look at the elements is passed
        // over to it and the result comes back through the outer variable.
        on_gui([&] { arrived = window().GetElementById(L"remote_text") != nullptr; });
        return arrived;
      },
      120000));
  // The late frame document fills only its frame; the main page must still be there.
  on_gui([&] { EXPECT_NE(window().GetElementById(L"local"), nullptr); });
}

// The system DPI of the machine's display, as the root and the body carry it.
class window_dpi_test : public core_test, public ::testing::WithParamInterface<std::pair<int, const wchar_t*>> {
 protected:
  // The DPI goes into the profile of the machine the fixture runs on, so each parameter gets a
  // display of its own. The parameter is readable here because the framework sets it before the
  // fixture is built.
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.document["display"]["dpi"] = GetParam().first;
    return p;
  }
};

TEST_P(window_dpi_test, DpiAndItsStepOnRootAndBody) {
  ASSERT_EQ(attach(L"IDR_HTM_TEST"), 0u);
  on_gui([&] {
    HELEMENT root = root_of(window().GetHwnd());
    HELEMENT body = plx::testing::select_one(root, L"body");
    for (HELEMENT e : {root, body}) {
      EXPECT_EQ(attribute_of(e, "dpi"), std::to_wstring(GetParam().first));
      EXPECT_EQ(attribute_of(e, "dpi_step"), GetParam().second);
    }
  });
}

// The step does not follow the DPI in proportion: 120 is 125% of 96 but still gives 100%. The
// change comes at 144, one and a half times 96, so 143 and 144 pin both sides of that limit.
INSTANTIATE_TEST_SUITE_P(Steps, window_dpi_test,
                         ::testing::Values(std::pair{96, L"100%"}, std::pair{120, L"100%"}, std::pair{143, L"100%"},
                                           std::pair{144, L"200%"}, std::pair{192, L"200%"}));

}  // namespace
