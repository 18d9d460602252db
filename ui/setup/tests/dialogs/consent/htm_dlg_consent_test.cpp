// The setup's consent prompt as the engine thread meets it, over the real GUI thread and the real engine's
// settings password and screen-reader question: on a desktop of its own while the setup window's page is
// marked and takes no input, with the question's texts, the countdown on "no", the password that "yes" needs,
// its size at the system DPI, and the fall-backs onto the normal desktop owned by the setup window.
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/desktops/desktops.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "ui/setup/tests/dialogs/consent/consent_fixture.h"
#include "ui/setup/tests/support/screen_reader.h"

namespace {

using plx::platform::detail::frame_status;
using plx::setup_testing::consent_probe;
using plx::setup_testing::consent_view;
using plx::setup_testing::press;
using plx::setup_testing::type;
using plx::setup_testing::view_has;
using plx::setup_testing::wait_for_view;

// The markup is part of the question on purpose: the test reads the text element's inner HTML
// back, so it sees whether the bold tag arrives as markup and not as escaped characters.
constexpr wchar_t kQuestion[] = L"May <b>the update</b> go on?";

// The desktop that receives input at this moment, which is a different question from
// consent_view's desktop, the one the prompt's thread is attached to. It gives "none" when the
// input desktop cannot be opened, and an empty string when its name cannot be read, because the
// buffer starts zeroed; neither equals a name the tests expect.
std::wstring input_desktop() {
  HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
  if (!input) return L"none";
  wchar_t name[64] = {};
  DWORD needed = 0;
  GetUserObjectInformationW(input, UOI_NAME, name, sizeof(name), &needed);
  CloseDesktop(input);
  return name;
}

LONG width(const RECT& r) { return r.right - r.left; }
LONG height(const RECT& r) { return r.bottom - r.top; }

class SetupConsent : public plx::setup_testing::consent_test {};

TEST_F(SetupConsent, ThePromptRunsOnItsOwnDesktopWithTheCountdownWhileTheSetupWindowIsMarkedAndTakesNoInput) {
  // The probe must exist before the request is made. Its constructor clears the recorded events
  // and installs the focus hook, so a prompt that completed earlier would go unnoticed and wait
  // would run to its bound.
  consent_probe probe;
  auto request = ask(kQuestion, L"Protected area", 60);
  const std::optional<consent_view> view = probe.wait(*setup_);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->desktop, L"PxConsentDesktop");
  EXPECT_EQ(input_desktop(), L"PxConsentDesktop");
  EXPECT_NE(view->thread, setup_->GuiThreadId()) << "the secure desktop's own thread";
  EXPECT_EQ(view->owner, nullptr);
  // The fixture's clock runs at 0.1 machine seconds per real second, so the first tick is about
  // ten real seconds away and the full count can still be read.
  EXPECT_EQ(view->no, L"No (60)") << "the count shows at once";
  EXPECT_EQ(view->yes, L"Yes");
  EXPECT_EQ(view->title, L"Protected area");
  EXPECT_EQ(view->text_html, "May <b>the update</b> go on?");
  EXPECT_EQ(view->ask, L"Do you want to continue?(Select No or Cancel unless you are performing the action intentionally)");
  EXPECT_EQ(view->close_acc_text, L"Cancel");
  EXPECT_EQ(view->brand, L"dorad");
  EXPECT_EQ(view->edition, L"3");
  EXPECT_FALSE(view->password_shown);
  EXPECT_TRUE(view->topmost);
  EXPECT_EQ(width(view->window_rect), 460);
  EXPECT_EQ(height(view->window_rect), 300);

  EXPECT_TRUE(view_has(setup_handle(), L"#body[consent]"));
  EXPECT_FALSE(view_has(setup_handle(), L"#body[msgbox]"));
  // The refusal is compared as an exact status, not just as "not taken": the setup window is still
  // there, but it sits on a desktop that is not the input desktop while the prompt is open.
  EXPECT_EQ(plx::platform::detail::deliver_click(setup_handle(), 20, 20, plx::platform::detail::input_action::click),
            frame_status::not_input_desktop);
  EXPECT_EQ(request.answer(0), std::nullopt) << "still asking";

  ASSERT_TRUE(plx::setup_testing::taken(press(*view, L"yes")));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiYes);
  // These checks do not poll. The answer arrives when Consent returns, so the mark, the input
  // desktop and the modal dialog must all have been put back before that return.
  EXPECT_FALSE(view_has(setup_handle(), L"#body[consent]"));
  EXPECT_EQ(input_desktop(), L"Default");
  EXPECT_EQ(setup_->ModalDialog(), nullptr);
}

TEST_F(SetupConsent, WithoutAPasswordYesAnswersAtOnceNoAndCloseAnswerTheirs) {
  struct row {
    const wchar_t* press;  // an element's id, or null for Esc
    std::int32_t answer;
  };
  // Each row asks a fresh prompt with a fresh probe, whose constructor drops the focus events of
  // the row before. Esc and the close button share an answer, kGuiCancel, which differs from the
  // kGuiNo of the "no" button.
  for (const row& r : {row{L"yes", plx::mervik::kGuiYes}, row{L"no", plx::mervik::kGuiNo},
                       row{L"close", plx::mervik::kGuiCancel}, row{nullptr, plx::mervik::kGuiCancel}}) {
    SCOPED_TRACE(r.press ? plx::platform::to_utf8(r.press) : "Esc");
    consent_probe probe;
    auto request = ask(L"Go on?", L"Uninstall", 0);
    const std::optional<consent_view> view = probe.wait(*setup_);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->no, L"No") << "no countdown, no count";
    EXPECT_FALSE(view->password_shown);
    ASSERT_TRUE(plx::setup_testing::taken(r.press ? press(*view, r.press) : type(*view, "{ESC}")));
    EXPECT_EQ(request.answer(), r.answer);
  }
}

class SetupConsentWithPassword : public SetupConsent {
 protected:
  // SetUp calls this after the engine's Init, which the settings calls need, and before the GUI
  // starts, so the password is already in force for the first prompt.
  void before_gui() override { set_settings_password(L"secret"); }
};

TEST_F(SetupConsentWithPassword, EnterActsAsYesAndAWrongPasswordMarksTheFieldAndTheDialogStays) {
  {
    consent_probe probe;
    auto request = ask(L"Go on?", L"Uninstall", 0);
    const std::optional<consent_view> view = probe.wait(*setup_);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->password_shown);
    EXPECT_TRUE(view->password_focused);
    EXPECT_EQ(view->password_label, L"Password:");
    EXPECT_EQ(view->yes, L"OK");
    // Only the captions change with a password. The element "no" now reads "Cancel" but still
    // answers kGuiNo, as the next test shows, while Esc answers kGuiCancel.
    EXPECT_EQ(view->no, L"Cancel");
    EXPECT_EQ(view->password_invalid, L"<none>");
    EXPECT_EQ(width(view->window_rect), 500);
    EXPECT_EQ(height(view->window_rect), 350);
    // The keys name no element, so they rely on the password field having the focus, as checked
    // above.
    ASSERT_TRUE(plx::setup_testing::taken(type(*view, "wrong{ENTER}")));
    ASSERT_TRUE(wait_for_view(view->window, [](const consent_view& v) { return v.password_invalid == L""; }))
        << "the wrong password marks the field";
    EXPECT_EQ(request.answer(0), std::nullopt) << "and the prompt stays";
    ASSERT_TRUE(plx::setup_testing::taken(type(*view, "{ESC}")));
    EXPECT_EQ(request.answer(), plx::mervik::kGuiCancel);
  }
}

TEST_F(SetupConsentWithPassword, YesWithoutThePasswordIsRefusedAndNoNeedsNone) {
  {
    consent_probe probe;
    auto request = ask(L"Go on?", L"Uninstall", 0);
    const std::optional<consent_view> view = probe.wait(*setup_);
    ASSERT_TRUE(view);
    ASSERT_TRUE(plx::setup_testing::taken(press(*view, L"yes")));
    ASSERT_TRUE(wait_for_view(view->window, [](const consent_view& v) { return v.password_invalid == L""; }))
        << "an empty password is a wrong one";
    EXPECT_EQ(request.answer(0), std::nullopt);
    // The click goes to the middle of "no" as recorded before the field was marked, so it also
    // depends on the mark leaving the button where it was.
    ASSERT_TRUE(plx::setup_testing::taken(press(*view, L"no")));
    EXPECT_EQ(request.answer(), plx::mervik::kGuiNo);
  }
}

// The count runs on the machine's clock, here a thousand times real time.
class SetupConsentCountdown : public SetupConsent {
 protected:
  // Sixty machine seconds pass in about 60 real milliseconds.
  double time_scale() const override { return 1000; }
};

TEST_F(SetupConsentCountdown, TheCountdownAnswersNoAfterItsSeconds) {
  // Taken before the request, so the measured span contains the whole countdown and the lower
  // bound cannot fail through a late start. No probe is used, since the prompt may be gone before
  // it could be read.
  const ULONGLONG asked = GetTickCount64();
  auto request = ask(L"Go on?", L"Uninstall", 60);
  // Bounded in real time as the other waits are: the page's load takes real time, not machine time.
  EXPECT_EQ(request.answer(static_cast<DWORD>(plx::setup_testing::k_box_wait_ms * time_scale())), plx::mervik::kGuiNo);
  EXPECT_GE(GetTickCount64() - asked, 60000u) << "not before sixty machine seconds";
  EXPECT_FALSE(view_has(setup_handle(), L"#body[consent]"));
}

struct DpiCase {
  const char* name;
  bool password;
  LONG width, height;
};

class SetupConsentAt144Dpi : public SetupConsent, public ::testing::WithParamInterface<DpiCase> {
 protected:
  // The value enters the machine profile, so it is set before the setup window or the prompt
  // exists.
  int dpi() const override { return 144; }
  void before_gui() override {
    if (GetParam().password) set_settings_password(L"x");
  }
};

TEST_P(SetupConsentAt144Dpi, TheSizeIsScaledByTheSystemDpi) {
  consent_probe probe;
  auto request = ask(L"Go on?", L"Scaled", 0);
  const std::optional<consent_view> view = probe.wait(*setup_);
  ASSERT_TRUE(view);
  EXPECT_EQ(width(view->window_rect), GetParam().width);
  EXPECT_EQ(height(view->window_rect), GetParam().height);
  ASSERT_TRUE(plx::setup_testing::taken(press(*view, L"no")));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiNo);
}

// The factor is 144 / 96 = 1.5 on the sizes seen at 96 dpi: 460 x 300 becomes 690 x 450, and 500 x
// 350 with the password field becomes 750 x 525.
INSTANTIATE_TEST_SUITE_P(Sizes, SetupConsentAt144Dpi,
                         ::testing::Values(DpiCase{"Plain", false, 690, 450}, DpiCase{"WithPassword", true, 750, 525}),
                         [](const ::testing::TestParamInfo<DpiCase>& info) { return std::string(info.param.name); });

// "PxConsentDesktop" exists already and grants nobody anything: the prompt's desktop cannot be made.
class SetupConsentWithoutItsDesktop : public SetupConsent {
 protected:
  void before_gui() override {
    PSECURITY_DESCRIPTOR nothing = nullptr;
    // "D:" is a DACL that is present but empty, which denies everyone; a missing DACL would
    // instead grant full access.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, &nothing, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nothing, FALSE};
    // The handle is kept for the whole test, because a desktop goes away with its last handle and
    // the name would then be free for the prompt.
    held_ = CreateDesktopW(L"PxConsentDesktop", nullptr, nullptr, 0, DESKTOP_READOBJECTS, &attributes);
    LocalFree(nothing);
    ASSERT_NE(held_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // The GUI stops first, so the name stays occupied for as long as a prompt could ask for it.
    SetupConsent::TearDown();
    if (held_) CloseDesktop(held_);
  }
  HDESK held_ = nullptr;
};

TEST_F(SetupConsentWithoutItsDesktop, ThePromptFallsBackToTheNormalDesktopOwnedByTheSetupWindowWithoutCountdown) {
  consent_probe probe;
  auto request = ask(L"Go on?", L"Fallback", 60);
  const std::optional<consent_view> view = probe.wait(*setup_);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->desktop, L"Default");
  // Without the desktop of its own the prompt also has no thread of its own, and it can have the
  // setup window as owner, which was null on the separate desktop.
  EXPECT_EQ(view->thread, setup_->GuiThreadId());
  EXPECT_EQ(view->owner, setup_handle());
  EXPECT_EQ(view->no, L"No") << "no countdown on the normal desktop";
  EXPECT_TRUE(view_has(setup_handle(), L"#body[consent]"));
  ASSERT_TRUE(plx::setup_testing::taken(press(*view, L"no")));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiNo);
  EXPECT_FALSE(view_has(setup_handle(), L"#body[consent]"));
}

// A screen reader is a process of the machine under the reader's image name.
class SetupConsentWithScreenReader : public SetupConsent {
 protected:
  // The reader runs before the GUI starts, so the engine's look at the machine's processes finds
  // it when the prompt is asked for.
  void before_gui() override { reader_.start(machine()); }
  void TearDown() override {
    SetupConsent::TearDown();
    reader_.stop();
  }
  plx::setup_testing::running_screen_reader reader_;
};

TEST_F(SetupConsentWithScreenReader, MarksMsgboxAndPromptsOnTheNormalDesktopWithoutCountdown) {
  consent_probe probe;
  auto request = ask(L"Go on?", L"Reader", 60);
  const std::optional<consent_view> view = probe.wait(*setup_);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->desktop, L"Default");
  EXPECT_EQ(view->owner, setup_handle());
  EXPECT_EQ(view->no, L"No");
  // This is what tells the case from the failed desktop above: both prompts land on the normal
  // desktop without a count, but here the page carries "msgbox" and there "consent".
  EXPECT_TRUE(view_has(setup_handle(), L"#body[msgbox]"));
  EXPECT_FALSE(view_has(setup_handle(), L"#body[consent]"));
  EXPECT_EQ(input_desktop(), L"Default");
  ASSERT_TRUE(plx::setup_testing::taken(press(*view, L"yes")));
  EXPECT_EQ(request.answer(), plx::mervik::kGuiYes);
  EXPECT_FALSE(view_has(setup_handle(), L"#body[msgbox]"));
}

}  // namespace
