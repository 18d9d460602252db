// The popup data exchange over the real engine's settings: a check box made with "RW" shows the setting's
// number as its state (1 or more checked) and stores "1" or "0" when it goes away; "read_only", a binding too
// short to name a setting, or a run without the engine's interface neither read nor write the setting.
#include <string>

#include <gtest/gtest.h>

#include "ui/setup/tests/app/commands_fixture.h"

namespace {

constexpr const wchar_t* kProperty = L"pxcfg://settings/Common/PopupExchangeTestValue";
constexpr char kBinding[] = "RW=\"pxcfg:settings/Common/PopupExchangeTestValue\"";

class PopupDataExchange : public plx::setup_testing::commands_test {
 protected:
  std::string setting() {
    wchar_t value[64] = {};
    const int status = engine()->SgnGetString(nullptr, kProperty, value, 64);
    return status == 0 ? plx::strings::to_narrow_utf8(value) : std::string("none");
  }
  void set_setting(const wchar_t* value) { ASSERT_EQ(engine()->SgnSetValue(nullptr, kProperty, value), 0); }

  // Makes the popup's check box in the page's body with `attributes`, as a popup's opening makes it.
  void open_box(const std::string& attributes) {
    gui([&] {
      const std::string html = "<widget #popup_box type=\"checkbox\" style=\"behavior: PxBehav_PopupDataExchange\" " +
                               attributes + ">Keep it</widget>";
      HELEMENT body = window()->GetElementById(L"body");
      ASSERT_NE(body, nullptr);
      ASSERT_EQ(HTMLayoutSetElementHtml(body, reinterpret_cast<const BYTE*>(html.data()), static_cast<DWORD>(html.size()),
                                        HL_APPEND_AT_END),
                HL_OK);
      HTMLayoutUpdateElement(body, TRUE);
    });
  }
  bool box_checked() {
    UINT bits = 0;
    gui([&] {
      if (HELEMENT box = window()->GetElementById(L"popup_box")) HTMLayoutGetElementState(box, &bits);
    });
    return (bits & STATE_CHECKED) != 0;
  }
  void set_box(bool checked) {
    gui([&] {
      HELEMENT box = window()->GetElementById(L"popup_box");
      ASSERT_NE(box, nullptr);
      HTMLayoutSetElementState(box, checked ? STATE_CHECKED : 0, checked ? 0 : STATE_CHECKED, TRUE);
    });
  }
  // The popup closes: its box goes away.
  void close_box() {
    gui([&] {
      HELEMENT box = window()->GetElementById(L"popup_box");
      ASSERT_NE(box, nullptr);
      ASSERT_EQ(HTMLayoutDeleteElement(box), HL_OK);
    });
    EXPECT_FALSE(has(L"popup_box", "id")) << "the box is gone";
  }
  plx::mervik::ISetupGuiNotify* engine() { return notify_; }

  void SetUp() override {
    commands_test::SetUp();
    if (HasFatalFailure()) return;
    notify_ = store().notify;
    ASSERT_NE(notify_, nullptr);
    ASSERT_NO_FATAL_FAILURE(show_page(plx::setup_testing::origin::setup_page));
  }

 private:
  plx::mervik::ISetupGuiNotify* notify_ = nullptr;
};

TEST_F(PopupDataExchange, TheBoxMirrorsTheSettingAndStoresItsStateWhenItGoes) {
  const struct {
    const wchar_t* before;
    bool shown_checked;
    bool set_to;
    const char* after;
  } rows[] = {
      {L"2", true, true, "1"},  // any number of 1 or more reads as checked, and comes back as "1"
      {L"1", true, false, "0"},
      {L"0", false, false, "0"},
      {L"0", false, true, "1"},
      {L"x", false, false, "0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(plx::strings::to_narrow_utf8(r.before));
    ASSERT_NO_FATAL_FAILURE(set_setting(r.before));
    ASSERT_NO_FATAL_FAILURE(open_box(kBinding));
    EXPECT_EQ(box_checked(), r.shown_checked);
    if (r.set_to != r.shown_checked) {
      ASSERT_NO_FATAL_FAILURE(set_box(r.set_to));
    }
    ASSERT_NO_FATAL_FAILURE(close_box());
    EXPECT_EQ(setting(), r.after);
  }
}

TEST_F(PopupDataExchange, AReadOnlyOrTooShortBindingNeitherReadsNorWrites) {
  for (const std::string& attributes :
       {std::string(kBinding) + " read_only", std::string("RW=\"pxcfg\""), std::string("RW=\"\"")}) {
    SCOPED_TRACE(attributes);
    ASSERT_NO_FATAL_FAILURE(set_setting(L"1"));
    ASSERT_NO_FATAL_FAILURE(open_box(attributes));
    EXPECT_FALSE(box_checked()) << "not read";
    ASSERT_NO_FATAL_FAILURE(close_box());
    EXPECT_EQ(setting(), "1") << "not written";
  }
}

TEST_F(PopupDataExchange, WithoutTheEnginesInterfaceTheBoxStaysUncheckedAndNothingIsStored) {
  ASSERT_NO_FATAL_FAILURE(set_setting(L"1"));
  gui([&] { store().notify = nullptr; });
  ASSERT_NO_FATAL_FAILURE(open_box(kBinding));
  EXPECT_FALSE(box_checked());
  ASSERT_NO_FATAL_FAILURE(set_box(false));
  ASSERT_NO_FATAL_FAILURE(close_box());
  gui([&] { store().notify = engine(); });
  EXPECT_EQ(setting(), "1");
}

}  // namespace
