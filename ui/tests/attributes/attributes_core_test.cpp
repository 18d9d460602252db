// The attribute language through the window core: a page of the test module attached to a framework
// window localises in the fixed language and evaluates its conditions as it loads; the core evaluates them
// again after button-state, edit, selection and UI-state changes; "name()" reaches the application object;
// SaveValues without a provider; element states under keys formed from the page name as given.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/html_view.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/tests/support/core_fixture.h"

namespace {

using plx::testing::by_id;
using plx::testing::html_of;
using plx::testing::root_of;
using plx::testing::state_of;

// An application whose "name()" conditions answer from a table and whose settings are kept in memory.
class settings_app : public plx::ui_testing::recording_app {
 public:
  std::map<std::wstring, bool> answers;
  std::vector<std::wstring> asked;
  std::map<std::wstring, std::uint32_t> store;

  bool EvaluateCondition(const std::wstring& condition, HELEMENT element) override {
    asked.push_back(condition);
    auto it = answers.find(condition);
    if (it == answers.end()) return PxApp::EvaluateCondition(condition, element);
    HTMLayout_UnuseElement(element);  // the reference the caller handed over
    return it->second;
  }
  int SaveSetting(LPCWSTR key, const void* buffer, DWORD size) override {
    recording_app::SaveSetting(key, buffer, size);
    if (size != sizeof(std::uint32_t)) return -1;
    store[key] = *static_cast<const std::uint32_t*>(buffer);
    return 0;
  }
  int LoadSetting(LPCWSTR key, void* buffer, DWORD size) override {
    auto it = store.find(key);
    if (it == store.end() || size != sizeof(std::uint32_t)) return -1;
    *static_cast<std::uint32_t*>(buffer) = it->second;
    return 0;
  }
};

class attributes_core_test : public plx::ui_testing::core_test {
 protected:
  void TearDown() override {
    core_test::TearDown();
    SetupHostedFlag = false;
    UiLanguageId = 1033;
  }
  std::unique_ptr<plx::ui_testing::recording_app> make_app() override { return std::make_unique<settings_app>(); }
  settings_app& settings() { return static_cast<settings_app&>(app()); }
  // Looks at an element of the window on the GUI thread.
  template <typename Look>
  auto look(const wchar_t* id, Look&& at) {
    decltype(at(HELEMENT{})) out{};
    on_gui([&] { out = at(by_id(root_of(window().GetHwnd()), id)); });
    return out;
  }
  bool disabled(const wchar_t* id) {
    return look(id, [](HELEMENT e) { return (state_of(e) & STATE_DISABLED) != 0; });
  }
  std::wstring visibility(const wchar_t* id) {
    return look(id, [](HELEMENT e) { return plx::testing::style_value(e, "visibility"); });
  }
};

TEST_F(attributes_core_test, ALoadingPageIsLocalisedInTheFixedLanguageAndItsConditionsEvaluated) {
  SetupHostedFlag = true;
  UiLanguageId = 1031;
  ASSERT_EQ(attach(L"IDR_HTM_ATTRIBUTES"), 0u);
  EXPECT_EQ(look(L"hello", [](HELEMENT e) { return html_of(e, false); }), "Hallo <b>Welt</b>");
  EXPECT_EQ(look(L"english_only", [](HELEMENT e) { return html_of(e, false); }), "Only in English");
  EXPECT_EQ(look(L"ids_to_upper", [](HELEMENT e) { return html_of(e, false); }), "GUTEN MORGEN");
  EXPECT_TRUE(disabled(L"when_checked"));
  EXPECT_EQ(visibility(L"hidden_then_disabled"), L"collapse");
  EXPECT_TRUE(disabled(L"hidden_then_disabled"));
  EXPECT_FALSE(disabled(L"when_other"));
  // The frame's document was evaluated as it loaded, with its own document as the root.
  EXPECT_TRUE(disabled(L"frame_condition"));
  // Without a fixed language the module's standard lookup answers.
  SetupHostedFlag = false;
  ASSERT_EQ(attach(L"IDR_HTM_ATTRIBUTES"), 0u);
  EXPECT_EQ(look(L"hello", [](HELEMENT e) { return html_of(e, false); }), "Hello <b>world</b>");
}

TEST_F(attributes_core_test, ConditionsFollowStateEditSelectionAndUiChanges) {
  ASSERT_EQ(attach(L"IDR_HTM_ATTRIBUTES"), 0u);
  struct change_case {
    const char* what;
    std::function<void(HWND, HELEMENT)> change;  // on the GUI thread, with the window's root
    const wchar_t* dependent;
    bool disabled_after;
    std::wstring visibility_after;
  };
  const auto send = [](HELEMENT e, UINT code) {
    BOOL handled = FALSE;
    HTMLayoutSendEvent(e, code, e, 0, &handled);
  };
  const std::vector<change_case> cases = {
      {"button state",
       [&](HWND, HELEMENT root) {
         HELEMENT box = by_id(root, L"chrome_install");
         HTMLayoutSetElementState(box, STATE_CHECKED, 0, FALSE);
         send(box, BUTTON_STATE_CHANGED);
       },
       L"when_checked", false, L"<none>"},
      // Typed as the window's key messages type it: the engine raises the edit's change itself.
      {"edit value", [](HWND window, HELEMENT root) { plx::testing::type_into(window, by_id(root, L"edit"), L"5"); },
       L"when_edit", false, L"visible"},
      {"selection",
       [&](HWND, HELEMENT root) {
         const HL_VALUE a{HL_T_STRING, 0, 0.0, L"a"};
         HTMLayoutControlSetValue(by_id(root, L"choice"), &a);
         send(by_id(root, L"choice"), SELECT_SELECTION_CHANGED);
       },
       L"when_a", false, L"<none>"},
      {"UI state",
       [&](HWND, HELEMENT root) {
         HTMLayoutSetElementState(by_id(root, L"other"), 0, STATE_CHECKED, FALSE);
         send(root, UI_STATE_CHANGED);
       },
       L"when_other", true, L"<none>"},
  };
  for (const change_case& c : cases) {
    on_gui([&] { c.change(window().GetHwnd(), root_of(window().GetHwnd())); });
    EXPECT_EQ(disabled(c.dependent), c.disabled_after) << c.what;
    if (c.visibility_after != L"<none>") {
      EXPECT_EQ(visibility(c.dependent), c.visibility_after) << c.what;
    }
  }
  // A change of another kind evaluates nothing.
  on_gui([&] {
    HELEMENT root = root_of(window().GetHwnd());
    HTMLayoutSetElementState(by_id(root, L"other"), STATE_CHECKED, 0, FALSE);
    send(by_id(root, L"other"), POPUP_READY);
  });
  EXPECT_TRUE(disabled(L"when_other"));
}

TEST_F(attributes_core_test, FunctionConditionsReachTheApplicationObject) {
  settings().answers[L"app_says_no()"] = false;
  ASSERT_EQ(attach(L"IDR_HTM_ATTRIBUTES"), 0u);
  EXPECT_TRUE(disabled(L"when_app"));
  EXPECT_EQ(settings().asked, std::vector<std::wstring>{L"app_says_no()"});
  // The application's default answers true (and releases the element it was handed).
  settings().answers.clear();
  on_gui([&] { window().EvaluateConditions(nullptr, true); });
  EXPECT_FALSE(disabled(L"when_app"));
  EXPECT_EQ(settings().asked.size(), 2u);
}

TEST_F(attributes_core_test, SaveValuesWithoutAProviderFailsForBoundElements) {
  ASSERT_EQ(attach(L"IDR_HTM_ATTRIBUTES"), 0u);
  DWORD whole = 0, unbound = 0, one = 0;
  on_gui([&] {
    HELEMENT root = root_of(window().GetHwnd());
    whole = window().SaveValues(nullptr, false);
    unbound = window().SaveValues(by_id(root, L"conditions"), false);
    one = window().SaveValue(by_id(root, L"bound_edit"), false);
    EXPECT_EQ(window().LoadValues(nullptr, true), 0u) << "without a provider nothing loads";
    EXPECT_EQ(window().LoadValue(by_id(root, L"bound_edit")), 0u);
  });
  EXPECT_EQ(whole, 1301u);
  EXPECT_EQ(unbound, 0u);
  EXPECT_EQ(one, 10u);
}

TEST_F(attributes_core_test, ElementStatesAreKeyedByThePageNameAsGiven) {
  const auto box_state = [this] {
    return look(L"reg_box", [](HELEMENT e) { return state_of(e) & (STATE_CHECKED | STATE_EXPANDED); });
  };
  const auto save_and_uncheck = [this] {
    on_gui([&] {
      HELEMENT root = root_of(window().GetHwnd());
      HTMLayoutSetElementState(by_id(root, L"reg_box"), STATE_EXPANDED, 0, FALSE);
      EXPECT_EQ(window().SaveElementState(by_id(root, L"reg_box")), 0u);
      EXPECT_EQ(window().SaveElementState(by_id(root, L"plain_box")), 0u);
      HTMLayoutSetElementState(by_id(root, L"reg_box"), 0, STATE_CHECKED | STATE_EXPANDED, FALSE);
    });
  };
  const auto restore = [this] {
    on_gui([&] { EXPECT_EQ(window().RestoreElementState(by_id(root_of(window().GetHwnd()), L"reg_box")), 0u); });
  };
  ASSERT_EQ(attach(L"IDR_HTM_ATTRIBUTES"), 0u);
  save_and_uncheck();
  EXPECT_EQ(settings().saved, std::vector<std::wstring>{L"IDR_HTM_ATTRIBUTES:box=576"});
  restore();
  EXPECT_EQ(box_state(), STATE_CHECKED | STATE_EXPANDED);

  // The same page by its URL is another page name, so another key: nothing to restore there yet.
  ASSERT_EQ(attach(L"res:attributes"), 0u);
  on_gui([&] {
    HTMLayoutSetElementState(by_id(root_of(window().GetHwnd()), L"reg_box"), 0, STATE_CHECKED, FALSE);
  });
  restore();
  EXPECT_EQ(box_state(), 0u);
  save_and_uncheck();
  EXPECT_EQ(settings().saved.back(), L"res:attributes:box=512");
}

}  // namespace
