// [RW] value bindings and [REG] remembered states over the attributes page: which bound elements load and
// save, the binding context, the results with and without a configuration provider, and the settings keys
// and bits of remembered states.
#include "ui/window/attributes/bindings/value_bindings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/tests/attributes/attribute_page.h"
#include "ui/window/attributes/bindings/element_states.h"

namespace {

using namespace plx::ui::attributes;
using plx::ui_testing::attribute_page_test;

class bindings_test : public attribute_page_test {
 protected:
  std::wstring value_of(const wchar_t* id) const {
    HL_VALUE v{};
    HTMLayoutControlGetValue(find(id), &v);
    return ValueText(v);
  }
  // The ids of the elements a collection handed to its step, and the step's results by id.
  BindingStep recording(std::vector<std::wstring>& ids, const BindingStep& step) const {
    return [&ids, step](HELEMENT e) {
      ids.push_back(Attribute(e, "id").value_or(L"<no id>"));
      return step(e);
    };
  }
  std::vector<std::wstring> contexts() const {
    std::vector<std::wstring> out;
    for (const auto& r : provider_.requests) out.push_back(r.context);
    return out;
  }
};

TEST_F(bindings_test, LoadingPutsConfiguredValuesIntoBoundElements) {
  provider_.values = {{L"edit_value", {L"from config"}},
                      {L"ctx_value", {L"in context"}},
                      {L"disabled_value", {L"never", 1460}},
                      {L"fail_kept", {L"never", 31}}};
  std::vector<std::wstring> ids;
  const DWORD result = LoadBoundValues(find(L"bindings"), false, recording(ids, [this](HELEMENT e) {
                                         return LoadBoundValue(e, &provider_, L"window_ctx");
                                       }));
  EXPECT_EQ(result, 31u) << "the last error";
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"bound_edit", L"bound_ctx", L"bound_disabled", L"bound_kept",
                                            L"bound_read_only"}));
  EXPECT_EQ(value_of(L"bound_edit"), L"from config");
  EXPECT_EQ(value_of(L"bound_ctx"), L"in context");
  EXPECT_EQ(value_of(L"bound_disabled"), L"d") << "a status other than 0 loads nothing";
  EXPECT_EQ(contexts(), (std::vector<std::wstring>{L"window_ctx", L"own", L"window_ctx", L"window_ctx",
                                                   L"window_ctx"}));
  EXPECT_EQ(provider_.requests.front().path, L"<element>");
  EXPECT_EQ(provider_.live_accessors, 0);

  // Without the attribute, or without a provider: 0 and nothing asked.
  provider_.requests.clear();
  EXPECT_EQ(LoadBoundValue(find(L"target"), &provider_, L"window_ctx"), 0u);
  EXPECT_TRUE(provider_.requests.empty());
  EXPECT_EQ(LoadBoundValue(find(L"bound_disabled"), nullptr, L"window_ctx"), 0u);
  // Deep from a bound element takes the element itself.
  ids.clear();
  LoadBoundValues(find(L"bound_edit"), true, recording(ids, [](HELEMENT) { return DWORD{0}; }));
  EXPECT_EQ(ids, std::vector<std::wstring>{L"bound_edit"});
}

TEST_F(bindings_test, SavingTakesEnabledOrKeptElementsThatAreNotReadOnly) {
  // Without a provider every save fails with 10, and the collection with 1301.
  std::vector<std::wstring> ids;
  const auto no_provider = [](HELEMENT e) { return SaveBoundValue(e, nullptr, L"window_ctx"); };
  EXPECT_EQ(SaveBoundValue(find(L"bound_edit"), nullptr, L"window_ctx"), kNoConfigProvider);
  EXPECT_EQ(SaveBoundValues(find(L"bindings"), recording(ids, no_provider)), kBindingsNotSaved);
  EXPECT_EQ(ids, (std::vector<std::wstring>{L"bound_edit", L"bound_ctx", L"bound_kept"}));
  EXPECT_EQ(SaveBoundValues(find(L"bound_edit"), no_provider), kBindingsNotSaved) << "the root itself is bound";
  EXPECT_EQ(SaveBoundValues(find(L"conditions"), no_provider), 0u) << "nothing bound";
  HTMLayoutSetElementState(find(L"bound_edit"), STATE_DISABLED, 0, TRUE);
  EXPECT_EQ(SaveBoundValues(find(L"bound_edit"), no_provider), 0u) << "nothing saveable";

  // With a provider: the values are stored; a failed store is told to its accessor and still counts as 0;
  // a missing accessor is 11.
  HTMLayoutSetElementState(find(L"bound_edit"), 0, STATE_DISABLED, TRUE);
  provider_.values = {{L"edit_value", {L""}}, {L"fail_kept", {L""}}};
  const auto with_provider = [this](HELEMENT e) { return SaveBoundValue(e, &provider_, L"window_ctx"); };
  EXPECT_EQ(SaveBoundValue(find(L"bound_edit"), &provider_, L"window_ctx"), 0u);
  EXPECT_EQ(provider_.values[L"edit_value"].value, L"typed");
  EXPECT_EQ(SaveBoundValue(find(L"bound_kept"), &provider_, L"window_ctx"), 0u);
  EXPECT_EQ(provider_.failed_saves, std::vector<std::wstring>{L"fail_kept"});
  EXPECT_EQ(SaveBoundValue(find(L"bound_ctx"), &provider_, L"window_ctx"), kNoConfigAccessor);
  EXPECT_EQ(provider_.requests.back().context, L"own");
  EXPECT_EQ(SaveBoundValues(find(L"bindings"), with_provider), kBindingsNotSaved);
  provider_.values[L"ctx_value"] = {L""};
  EXPECT_EQ(SaveBoundValues(find(L"bindings"), with_provider), 0u);
  EXPECT_EQ(provider_.values[L"ctx_value"].value, L"x");
  EXPECT_EQ(provider_.live_accessors, 0);
}

TEST_F(bindings_test, StatesAreRememberedPerPageUnderTheRegName) {
  HELEMENT box = find(L"reg_box");
  HTMLayoutSetElementState(box, STATE_EXPANDED | STATE_DISABLED | STATE_FOCUSABLE, 0, TRUE);
  SaveState(box, L"IDR_HTM_ATTRIBUTES", services_);
  SaveState(find(L"plain_box"), L"IDR_HTM_ATTRIBUTES", services_);
  HTMLayoutSetElementState(box, 0, STATE_CHECKED | STATE_EXPANDED, TRUE);
  SaveState(box, L"res:other", services_);
  ASSERT_EQ(services_.settings.size(), 2u) << "an element without REG stores nothing";
  const auto stored = [this](const std::wstring& key) {
    std::uint32_t bits = 0xFFFFFFFF;
    const std::vector<BYTE>& bytes = services_.settings.at(key);
    EXPECT_EQ(bytes.size(), 4u);
    std::memcpy(&bits, bytes.data(), sizeof bits);
    return bits;
  };
  EXPECT_EQ(stored(L"IDR_HTM_ATTRIBUTES:box"), STATE_CHECKED | STATE_EXPANDED);
  EXPECT_EQ(stored(L"res:other:box"), 0u);

  // Restoring clears the remembered bits and sets the stored ones; the store gives back no other bits.
  RestoreState(box, L"IDR_HTM_ATTRIBUTES", services_);
  EXPECT_EQ(plx::testing::state_of(box) & (kRememberedStates | STATE_DISABLED), STATE_CHECKED | STATE_EXPANDED |
                                                                                    STATE_DISABLED);
  const std::uint32_t foreign = STATE_CURRENT | STATE_POPUP;
  services_.SaveSetting(L"res:third:box", &foreign, sizeof foreign);
  HTMLayoutSetElementState(box, 0, STATE_DISABLED, TRUE);
  RestoreState(box, L"res:third", services_);
  EXPECT_EQ(plx::testing::state_of(box) & (kRememberedStates | STATE_POPUP | STATE_DISABLED), STATE_CURRENT);
  // A key the store lacks changes nothing.
  RestoreState(box, L"res:unknown", services_);
  EXPECT_EQ(plx::testing::state_of(box) & kRememberedStates, STATE_CURRENT);
}

}  // namespace
