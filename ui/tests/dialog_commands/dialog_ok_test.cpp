// OK as a person presses it: the values of the identified controls with a behaviour collected when the
// dialog was asked to, the page's [RW] bindings saved (1301 without a configuration provider, and the
// dialog still closes), the application told only when the page binds something; and the script call
// SetFocus that selects all of a field's text.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/tests/dialog_commands/dialog_fixture.h"
#include "ui/window/attributes/bindings/config_provider.h"
#include "ui/window/attributes/element_queries.h"

namespace {

using namespace plx::ui_testing;

constexpr wchar_t kValues[] = L"IDR_HTM_CMD_VALUES";
constexpr wchar_t kValidate[] = L"IDR_HTM_CMD_VALIDATE";

// A configuration that takes every bound element's value.
class recording_provider : public ConfigProvider {
 public:
  class accessor : public ConfigAccessor {
   public:
    explicit accessor(recording_provider& owner) : owner_(owner) {}
    bool SaveFromElement(HELEMENT element) override {
      HL_VALUE v{};
      HTMLayoutControlGetValue(element, &v);
      std::lock_guard<std::mutex> guard(owner_.lock);
      owner_.saved.push_back(plx::ui::attributes::ValueText(v));
      return true;
    }
    DWORD LoadIntoElement(HELEMENT) override { return 0; }
    void OnSaveFailed() override {}
    DWORD GetStatus() override { return 1; }

   private:
    recording_provider& owner_;
  };
  std::unique_ptr<ConfigAccessor> CreateAccessor(HELEMENT, int, LPCWSTR, LPCWSTR) override {
    return std::make_unique<accessor>(*this);
  }
  std::vector<std::wstring> values() {
    std::lock_guard<std::mutex> guard(lock);
    return saved;
  }
  std::mutex lock;
  std::vector<std::wstring> saved;
};

// The collected values as "id=type:text".
std::vector<std::wstring> described(const std::map<std::wstring, PxHtm_DialogValue>& values) {
  std::vector<std::wstring> out;
  for (const auto& [id, v] : values) {
    std::wstring text = v.type == HL_T_STRING ? v.string_value : std::to_wstring(v.int_value);
    out.push_back(id + L"=" + std::to_wstring(v.type) + L":" + text);
  }
  return out;
}

// SetFocus through the window's script calls, as a page script makes it; the engine's answer.
HLRESULT set_focus_call(HELEMENT root, std::vector<std::wstring> args) {
  std::vector<HL_VALUE> argv;
  for (const std::wstring& a : args) argv.push_back(HL_VALUE{HL_T_STRING, 0, 0.0, a.c_str()});
  HL_SCRIPT_CALL_PARAMS call{{SCRIPT_CALL}, "SetFocus", static_cast<UINT>(argv.size()), argv.data(), {}};
  return HTMLayoutCallBehaviorMethod(root, &call.method);
}

class dialog_ok_test : public dialog_test {};

TEST_F(dialog_ok_test, OkCollectsTheIdentifiedControlsWithABehaviourOnlyWhenAskedTo) {
  for (const bool collect : {true, false}) {
    SCOPED_TRACE(collect ? "collecting" : "not collecting");
    ASSERT_TRUE(open(kValues, 0x01, [collect](test_dialog& d) {
      return d.ShowModalWithParams(kValues, collect, L"", L"", L"");
    }));
    // What the person typed is what is collected.
    on_dialog([&] { EXPECT_EQ(set_focus_call(plx::testing::root_of(hwnd()), {L"user"}), HL_OK); });
    ASSERT_EQ(plx::testing::type_text(L"Alice"), 12u) << "Shift around the capital";
    ASSERT_TRUE(wait_until([&] {
      HL_VALUE v{};
      HTMLayoutControlGetValue(element(L"#user"), &v);
      return plx::ui::attributes::ValueText(v) == L"Alice";
    }));
    ASSERT_TRUE(click(L"#ok"));
    ASSERT_EQ(wait_end(), std::optional<INT_PTR>(IDOK));
    if (collect) {
      EXPECT_EQ(described(dialog().m_CollectedValues),
                (std::vector<std::wstring>{L"agree=2:1", L"user=5:Alice"}))
          << "no element without an id, without a behaviour or without a value";
    } else {
      EXPECT_TRUE(dialog().m_CollectedValues.empty());
    }
  }
}

// The save road of OK: with or without a provider, with the save-bindings flag cleared, on a page without
// bindings.
struct bindings_case {
  const char* name;
  const wchar_t* page;
  bool provider;
  bool save_bindings;
  DWORD save_result;                    // SaveValues of the root before OK
  std::vector<std::wstring> saved;      // what the provider took on OK
  int bindings_saved;                   // OnBindingsSaved calls
};

class dialog_bindings_test : public dialog_test, public ::testing::WithParamInterface<bindings_case> {};

TEST_P(dialog_bindings_test, OkSavesTheBindingsAndTellsTheApplicationWhenThePageHasAny) {
  const bindings_case& c = GetParam();
  recording_provider provider;
  if (c.provider) app().provider = &provider;
  ASSERT_TRUE(open(c.page));
  on_dialog([&] {
    EXPECT_EQ(dialog().SaveValues(plx::testing::root_of(hwnd()), false), c.save_result);
    dialog().m_SaveBindings = c.save_bindings;
  });
  const std::size_t before = provider.values().size();
  ASSERT_TRUE(click(L"#ok"));
  EXPECT_EQ(wait_end(), std::optional<INT_PTR>(IDOK)) << "a failed save does not keep the dialog open";
  const std::vector<std::wstring> all = provider.values();
  EXPECT_EQ(std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.saved);
  EXPECT_EQ(app().bindings_saved.load(), c.bindings_saved);
  app().provider = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Saving, dialog_bindings_test,
    ::testing::Values(bindings_case{"NoProvider", kValues, false, true, 1301, {}, 1},
                      bindings_case{"Provider", kValues, true, true, 0, {L"bound value"}, 1},
                      bindings_case{"SaveFlagCleared", kValues, true, false, 0, {}, 0},
                      bindings_case{"NothingBound", kValidate, true, true, 0, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(dialog_ok_test, SetFocusFocusesTheFieldWithAllOfItsTextSelected) {
  ASSERT_TRUE(open(kValues));
  on_dialog([&] {
    HELEMENT root = plx::testing::root_of(hwnd());
    HELEMENT first = element(L"#first");
    HELEMENT second = element(L"#second");
    HTMLayoutSetFocusElement(second);

    EXPECT_EQ(set_focus_call(root, {L"first"}), HL_OK);
    HELEMENT focus = nullptr;
    HTMLayoutGetFocusElement(hwnd(), &focus);
    EXPECT_EQ(focus, first);
    EXPECT_TRUE(plx::testing::state_of(first) & STATE_FOCUS);
    HL_TEXT_SELECTION_PARAMS selection{{TEXT_SELECTION_GET}, 99, 99};
    ASSERT_EQ(HTMLayoutCallBehaviorMethod(first, &selection.method), HL_OK);
    EXPECT_EQ(selection.selection_start, 0u);
    EXPECT_EQ(selection.selection_end, 11u) << "all of \"hello world\"";

    // An id that names nothing is handled and changes nothing.
    HTMLayoutSetFocusElement(second);
    EXPECT_EQ(set_focus_call(root, {L"nowhere"}), HL_OK);
    HTMLayoutGetFocusElement(hwnd(), &focus);
    EXPECT_EQ(focus, second);
    // With two arguments the call is not the dialog's.
    set_focus_call(root, {L"first", L"extra"});
    HTMLayoutGetFocusElement(hwnd(), &focus);
    EXPECT_EQ(focus, second);
  });
}

}  // namespace
