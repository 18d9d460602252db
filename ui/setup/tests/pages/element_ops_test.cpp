// The page behaviours' small element operations: the element lookup by id, the class appended once, the
// attribute switches of show, enable, invalid and IDS (a missing element is a no-op), the resource and
// upper-case texts, and the standard UTF-8 of wide text, four bytes above U+FFFF.
#include <string>

#include <gtest/gtest.h>

#include <functional>

#include "ui/setup/pages/px_behav_setup.h"
#include "ui/setup/tests/pages/frame_page_fixture.h"

namespace {

TEST(ToUtf8, WritesStandardUtf8OfEachCharacter) {
  struct row {
    std::wstring text;
    std::string utf8;
  };
  const row rows[] = {
      {L"", ""},
      {L"Next", "Next"},
      {L"Zur\u00fcck", "Zur\xc3\xbc" "ck"},
      {L"\u20ac", "\xe2\x82\xac"},
      {L"\u05d1", "\xd7\x91"},
      {L"\U0001F600", "\xf0\x9f\x98\x80"},  // above U+FFFF: one character of four bytes
      {L"a\U00010348b", "a\xf0\x90\x8d\x88" "b"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.utf8));
    EXPECT_EQ(ToUtf8(r.text), r.utf8);
  }
}

// On the frame page of the running GUI, whose elements live on the GUI thread.
class ElementOps : public plx::setup_testing::frame_page_test {
 protected:
  void SetUp() override {
    frame_page_test::SetUp();
    if (HasFatalFailure()) return;
    show(plx::setup_testing::k_bare_page);
    frame_ = frame_behaviour();
    ASSERT_NE(frame_, nullptr);
  }
  std::wstring attribute_text(const wchar_t* id, const char* name) {
    return attribute(id, name).value_or(L"<none>");
  }

  PxBehav_Setup* frame_ = nullptr;
};

TEST_F(ElementOps, TheLookupFindsTheElementOfTheIdInTheFramePage) {
  bool same = false;
  bool missing = true;
  bool without_window = true;
  gui([&] {
    same = FindElementById("next", hwnd()) == window()->GetElementById(L"next") && frame_->FindElement("next") != nullptr;
    missing = FindElementById("missing", hwnd()) == nullptr;
    without_window = FindElementById("next", nullptr) == nullptr;
  });
  EXPECT_TRUE(same);
  EXPECT_TRUE(missing);
  EXPECT_TRUE(without_window);
}

TEST_F(ElementOps, AClassIsAppendedOnlyWhenTheAttributeDoesNotContainIt) {
  struct row {
    const wchar_t* before;  // null: no attribute
    const char* name;
    bool changed;
    const wchar_t* after;
  };
  for (const row& r : {row{nullptr, "lang", true, L"lang"}, row{L"first", "sel", true, L"first sel"},
                       row{L"first sel", "sel", false, L"first sel"},
                       row{L"dlg_lang_sel", "lang", false, L"dlg_lang_sel"}}) {  // a substring counts
    SCOPED_TRACE(r.name);
    set_attribute(L"dlg_content", "class", r.before);
    bool changed = !r.changed;
    gui([&] { changed = AddElementClass(window()->GetElementById(L"dlg_content"), r.name); });
    EXPECT_EQ(changed, r.changed);
    EXPECT_EQ(attribute_text(L"dlg_content", "class"), r.after);
  }
  bool null_changed = true;
  gui([&] { null_changed = AddElementClass(nullptr, "x"); });
  EXPECT_FALSE(null_changed);
}

TEST_F(ElementOps, TheSwitchesSetAndRemoveTheirAttributesAndAMissingElementIsANoOp) {
  struct row {
    std::function<void()> apply;
    const wchar_t* id;
    const char* attribute;
    const wchar_t* value;
  };
  const row rows[] = {
      {[&] { frame_->ShowElement("dlg_eula_link", true); }, L"dlg_eula_link", "hidden", L"<none>"},
      {[&] { frame_->ShowElement("dlg_eula_link", false); }, L"dlg_eula_link", "hidden", L""},
      {[&] { frame_->EnableElement("help", false); }, L"help", "disabled", L""},
      {[&] { frame_->EnableElement("help", true); }, L"help", "disabled", L"<none>"},
      {[&] { EXPECT_TRUE(frame_->SetElementInvalid("title", true)); }, L"title", "invalid_value", L""},
      {[&] { EXPECT_TRUE(frame_->SetElementInvalid("title", false)); }, L"title", "invalid_value", L"<none>"},
      {[&] { frame_->SetElementIds("dlg_content", 10009); }, L"dlg_content", "IDS", L"10009"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.attribute << " of " << testing::PrintToString(std::wstring(r.id)));
    gui(r.apply);
    EXPECT_EQ(attribute_text(r.id, r.attribute), r.value);
  }
  bool invalid_missing = true;
  gui([&] {
    invalid_missing = frame_->SetElementInvalid("missing", true);
    frame_->ShowElement("missing", false);
    frame_->EnableElement("missing", false);
    frame_->SetElementIds("missing", 1);
    frame_->SetElementUpperText("missing", 10000);
    frame_->SetElementResourceText("missing", 10000);
  });
  EXPECT_FALSE(invalid_missing);
}

TEST_F(ElementOps, TheResourceTextComesInTheUiLanguageOnlyAndTheUpperTextFallsBack) {
  storage.language = 1031;
  show(plx::setup_testing::k_bare_page);
  gui([&] {
    frame_->SetElementResourceText("page_lang_title", 10000);  // "Zurück" in German
    frame_->SetElementResourceText("dlg_lang_hyper_img", 10076);  // English only
    frame_->SetElementUpperText("lang_cancel", 10076);
  });
  EXPECT_EQ(attribute_text(L"page_lang_title", "IDS"), L"10000");
  EXPECT_EQ(text(L"page_lang_title"), L"Zur\u00fcck");
  EXPECT_EQ(attribute_text(L"dlg_lang_hyper_img", "IDS"), L"10076");
  EXPECT_EQ(text(L"dlg_lang_hyper_img"), L"") << "no entry in the UI language: no text";
  EXPECT_EQ(text(L"lang_cancel"), L"DOWNLOAD & INSTALL LATEST VERSION") << "the localized load falls back to English";
}

TEST_F(ElementOps, ADetachedBehaviourFindsNothing) {
  bool attached = false;
  gui([&] { attached = frame_->IsAttached() && frame_->BoundElement() == window()->GetElementById(L"body"); });
  ASSERT_TRUE(attached);
  set_style(L"body", "behavior", L"none");
  bool found = true;
  bool invalid = true;
  gui([&] {
    attached = frame_->IsAttached() || frame_->BoundElement() != nullptr;
    found = frame_->FindElement("next") != nullptr;
    invalid = frame_->SetElementInvalid("title", true);
  });
  EXPECT_FALSE(attached);
  EXPECT_FALSE(found);
  EXPECT_FALSE(invalid);
}

}  // namespace
