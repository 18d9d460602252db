// The intro page on the real GUI thread: its attach stores the options, the two ways on answer next with the
// express choice (the customised one also by its access key), the one-second timer focuses the express
// button once in machine time, the editions' texts, and the language selector that follows the supported
// languages alone.
#include <algorithm>
#include <cwctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gui/detail/message_queues.h"
#include "products/identity/edition_names.h"
#include "tests/support/gui_thread.h"
#include "ui/setup/tests/pages/intro/intro_page_fixture.h"

namespace {

using plx::setup_testing::intro_page_test;

class IntroPage : public intro_page_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = intro_page_test::profile();
    p.time_scale = 5;  // the one-second timer fires in a fifth of a real second
    return p;
  }
  // The offer documents are held back: their load focuses the express button too.
  void declare_ipm() override {
    plx::testing::net::remote_offer_options held;
    held.times = -1;
    held.held = true;
    plx::testing::net::serve_remote_offer(ipm, held);
  }
};

TEST_F(IntroPage, TheAttachStoresTheOptionsAndShowsItsOwnButtonsInPlaceOfTheFramesBar) {
  const int before = engine.store_options.load();
  bool envelope_hidden = false;
  // Shown and looked at in one call of the GUI thread: no offer document can arrive in between.
  gui([&] {
    SendMessageW(hwnd(), plx::mervik::kSetupShowPage, plx::mervik::kPageIntro, 0);
    LPCWSTR text = nullptr;
    envelope_hidden =
        HTMLayoutGetAttributeByName(window()->GetElementById(L"offer_envelope"), "hidden", &text) == HL_OK && text;
  });
  ASSERT_NE(intro(), nullptr);
  EXPECT_EQ(engine.store_options.load(), before + 1) << "the attach hands the options to the engine once";
  EXPECT_TRUE(envelope_hidden) << "no offer document has loaded yet";
  EXPECT_TRUE(hidden(L"dlg_bottom")) << "the frame's back/next/cancel bar";
  EXPECT_FALSE(hidden(L"custom_install"));
  EXPECT_FALSE(has(L"custom_install", "disabled"));
  EXPECT_FALSE(hidden(L"express_install"));
}

TEST_F(IntroPage, ExpressAndCustomInstallationAnswerNextWithTheirChoice) {
  // The customised installation's link by the keyboard alone: Alt gives it a key, and the key clicks it.
  const auto by_its_access_key = [&](const wchar_t* button) {
    ASSERT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), "{ALT}")));
    // The express button has a key once Alt assigned them all.
    const bool assigned =
        eventually([&] { return attribute(L"express_install", "accesskey").value_or(L"").size() == 1; });
    const std::wstring key = attribute(button, "accesskey").value_or(L"");
    if (!assigned || key.size() != 1) {
      send_close_request();  // no key, so nothing answers the page
      FAIL() << "Alt gave the link no key";
    }
    const char typed = static_cast<char>(std::towlower(key[0]));
    ASSERT_TRUE(plx::setup_testing::input_taken(plx::platform::detail::deliver_keys(hwnd(), std::string(1, typed))));
  };
  const struct {
    const wchar_t* button;
    std::int32_t before;
    std::int32_t express;
    std::function<void(const wchar_t*)> press;
  } rows[] = {{L"express_install", 0, 1, [&](const wchar_t* b) { engine_click(b); }},
              {L"custom_install", 1, 0, [&](const wchar_t* b) { engine_click(b); }},
              {L"custom_install", 1, 0, by_its_access_key}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.button);
    storage.express_install = r.before;
    const int stored_before = engine.store_options.load();
    const std::int32_t answer = show_and_wait(plx::mervik::kPageIntro, [&] { r.press(r.button); });
    EXPECT_EQ(answer, plx::mervik::kGuiNext);
    EXPECT_EQ(storage.express_install, r.express);
    EXPECT_EQ(engine.store_options.load(), stored_before + 2) << "the attach's and the delivery's";
    EXPECT_TRUE(has(L"dlg_content", "disabled")) << "the frame takes no second click";
  }
}

TEST_F(IntroPage, TheOneSecondTimerFocusesTheExpressButtonOnceInMachineTime) {
  const ULONGLONG shown_at = GetTickCount64();
  std::vector<plx::platform::detail::queue_timer> at_attach;
  bool express_focused_at_attach = true;
  const auto state_bits = [&](const wchar_t* id) {
    UINT bits = 0;
    HTMLayoutGetElementState(window()->GetElementById(id), &bits);
    return bits;
  };
  // Shown and looked at in one call of the GUI thread: no timer can fire in between.
  gui([&] {
    SendMessageW(hwnd(), plx::mervik::kSetupShowPage, plx::mervik::kPageIntro, 0);
    at_attach = plx::platform::detail::queue_timers(*plx::platform::detail::thread_queue(window()->GuiThreadId()));
    express_focused_at_attach = (state_bits(L"express_install") & STATE_FOCUS) != 0;
  });
  const auto one_second = [](const std::vector<plx::platform::detail::queue_timer>& timers) {
    return std::count_if(timers.begin(), timers.end(), [](const auto& t) { return t.window && t.period == 1000; });
  };
  EXPECT_EQ(one_second(at_attach), 1) << "the body's timer of 1000 ms";
  EXPECT_FALSE(express_focused_at_attach);

  ASSERT_TRUE(eventually([&] { return (state_of(L"express_install") & STATE_FOCUS) != 0; }));
  EXPECT_GE(GetTickCount64() - shown_at, 1000u) << "not before a second of the machine's clock";
  std::vector<plx::platform::detail::queue_timer> after;
  gui([&] {
    after = plx::platform::detail::queue_timers(*plx::platform::detail::thread_queue(window()->GuiThreadId()));
  });
  EXPECT_EQ(one_second(after), 0) << "the timer ends after its one firing";
}

TEST_F(IntroPage, EachEditionGetsItsTexts) {
  struct row {
    std::int32_t edition;
    const wchar_t* express_ids;  // null: the upper-case text of 1101
    const wchar_t* custom_ids;
    const wchar_t* title_ids;    // null: the display name as the title's value
    const wchar_t* sentence;     // the element holding the licence sentence
    const wchar_t* sentence_links[2];
  };
  const row rows[] = {
      {1, nullptr, L"1102", nullptr, L"eula_div", {L"dlg_eula_link", L"dlg_eula_link_2"}},
      {21, L"2603", L"2604", L"2600", L"eula_edition_div", {L"eula_link", L"privacy_policy_link"}},
      {22, L"2603", L"2604", L"2600", L"eula_edition_div", {L"eula_link", L"privacy_policy_link"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "edition " << r.edition);
    storage.edition = r.edition;
    show(plx::mervik::kPageIntro);
    ASSERT_NE(intro(), nullptr);
    if (r.express_ids) {
      EXPECT_EQ(attribute(L"express_install", "IDS"), r.express_ids);
    } else {
      EXPECT_EQ(text(L"express_install"), L"INSTALL");
    }
    EXPECT_EQ(attribute(L"custom_install", "IDS"), r.custom_ids);
    if (r.title_ids) {
      EXPECT_EQ(attribute(L"dlg_header_title", "IDS"), r.title_ids);
      EXPECT_EQ(attribute(L"dlg_header_title_2", "IDS"), L"2601");
      EXPECT_EQ(attribute(L"eula_edition_platforms", "IDS"), L"2605");
      EXPECT_EQ(text(L"eula_edition_platforms"), L"Also available for iOS, Android, and Mac");
    } else {
      EXPECT_EQ(value(L"dlg_header_title"), plx::branding::GetProductDisplayName(r.edition, true, 1033));
      EXPECT_FALSE(hidden(L"eula_div"));
    }
    for (const wchar_t* link : r.sentence_links) {
      std::wstring parent;
      gui([&] {
        HELEMENT e = window()->GetElementById(link);
        HELEMENT up = nullptr;
        if (e && HTMLayoutGetParentElement(e, &up) == HL_OK && up) parent = plx::ui::window::AttributeText(up, "id");
      });
      EXPECT_EQ(parent, r.sentence) << link << " stands in the licence sentence";
    }
  }
}

TEST_F(IntroPage, TheLanguageSelectorFollowsTheSupportedLanguagesAloneEvenWithTheDebugSwitch) {
  const struct {
    std::set<std::uint16_t> languages;
    bool debug;
    std::int32_t edition;
    const wchar_t* selector;
    bool shown;
  } rows[] = {
      {{1033}, true, 1, L"dlg_lang_hyper", false},
      {{1033}, true, 21, L"combo_lang", false},
      {{1033, 1031}, false, 1, L"dlg_lang_hyper", true},
      {{}, false, 22, L"combo_lang", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.languages.size() << " languages, debug " << r.debug << ", edition "
                                    << r.edition);
    storage.supported_languages = r.languages;
    storage.debug = r.debug;
    storage.edition = r.edition;
    show(plx::mervik::kPageIntro);
    ASSERT_NE(intro(), nullptr);
    EXPECT_EQ(!hidden(r.selector), r.shown);
  }
}

}  // namespace

namespace {

// The focus events of the GUI thread, heard by a hook on the test's thread.
struct heard_focus {
  struct event {
    HWND window;
    LONG object;
    LONG child;
  };
  static inline std::vector<event>* seen = nullptr;
  static void CALLBACK proc(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (seen) seen->push_back({window, object, child});
  }
};

constexpr LONG k_marker_child = 0x5A5A;

TEST_F(IntroPage, AScreenReaderHearsWhereTheFocusIsTheFocusedElementForJawsElseTheView) {
  const struct {
    std::int32_t code;
    bool element_events;  // the focused element for the view (code 3), else the view's root for the window
  } rows[] = {{3, true}, {0, false}, {10, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "screen reader " << r.code);
    engine.reader_code = r.code;
    std::vector<heard_focus::event> seen;
    heard_focus::seen = &seen;
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, &heard_focus::proc, 0,
                                         window()->GuiThreadId(), WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    show(plx::mervik::kPageIntro);
    ASSERT_TRUE(eventually([&] { return (state_of(L"express_install") & STATE_FOCUS) != 0; }));
    LONG express = 0;
    LONG root = 0;
    gui([&] {
      express = static_cast<LONG>(plx::ui::window::UidOf(window()->GetElementById(L"express_install")));
      HELEMENT r = nullptr;
      HTMLayoutGetRootElement(hwnd(), &r);
      root = static_cast<LONG>(plx::ui::window::UidOf(r));
      NotifyWinEvent(EVENT_OBJECT_FOCUS, nullptr, 0, k_marker_child);  // every event before it has come
    });
    ASSERT_TRUE(plx::testing::wait_for_gui(
        [&] { return !seen.empty() && seen.back().child == k_marker_child; }, plx::setup_testing::k_gui_wait));
    UnhookWinEvent(hook);
    heard_focus::seen = nullptr;
    seen.pop_back();

    const auto count = [&](HWND w, LONG object, LONG child) {
      return std::count_if(seen.begin(), seen.end(), [&](const heard_focus::event& e) {
        return e.window == w && e.object == object && e.child == child;
      });
    };
    if (r.element_events) {
      EXPECT_GE(count(hwnd(), OBJID_CLIENT, express), 1) << "the timer's focus on the express button";
      EXPECT_EQ(count(hwnd(), root, CHILDID_SELF), 0);
    } else {
      EXPECT_EQ(count(hwnd(), root, CHILDID_SELF), 1) << "the attach's, and none from the timer";
      EXPECT_EQ(count(hwnd(), OBJID_CLIENT, express), 0);
    }
  }
}

}  // namespace
