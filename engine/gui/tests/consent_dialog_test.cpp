// The host's confirmations end to end over the real setup GUI: ConfirmUninstall and ConfirmProtectedAreaEntry
// ask through the setup window, whose consent prompt shows the question on its own desktop with the sixty-
// second countdown, and the pressed button decides. The self-protection device of the machine answers 1
// (active), so the protected area is asked about without a settings password.
#include <gtest/gtest.h>

#include <string>

#include "engine/gui/gui_wizard.h"
#include "platform/windows.h"
#include "ui/setup/tests/dialogs/consent/consent_probe.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace {

using plx::setup_testing::box_request;
using plx::setup_testing::consent_probe;
using plx::setup_testing::consent_view;

const std::wstring kUninstallQuestion =
    L"An attempt has been made to uninstall Dorad. This may be a legitimate action, but could also be the result of "
    L"a malware attack. Allowing this action will leave your system unprotected.";
const std::wstring kProtectedAreaQuestion =
    L"An attempt has been made to enter a protected area of Dorad (update, repair or component change). This may be "
    L"a legitimate action, but could also be the result of a malware attack.";

class HostConsentDialog : public plx::setup_testing::setup_gui_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = setup_gui_test::profile();
    p.time_scale = 0.1;  // no countdown tick comes before the test has looked at the prompt
    p.document["devices"]["plxSP"]["0xB2D600A8"] = "01000000";
    return p;
  }
  void SetUp() override {
    setup_gui_test::SetUp();
    if (HasFatalFailure()) return;
    notify.consent_needed = true;
    storage.edition = 2;
    ASSERT_TRUE(start_gui());
    ASSERT_TRUE(show_window());
  }
};

TEST_F(HostConsentDialog, TheConfirmationsAskWithTheDialogAndYesGoesOn) {
  struct row {
    const char* name;
    bool uninstall;  // ConfirmUninstall, else ConfirmProtectedAreaEntry
    const wchar_t* press;
    bool answer;
  };
  for (const row& r : {row{"uninstall-yes", true, L"yes", true}, row{"uninstall-no", true, L"no", false},
                       row{"protected-yes", false, L"yes", true}, row{"protected-close", false, L"close", false}}) {
    SCOPED_TRACE(r.name);
    consent_probe probe;
    box_request request([this, uninstall = r.uninstall] {
      return static_cast<std::int32_t>(uninstall ? wizard()->ConfirmUninstall() : wizard()->ConfirmProtectedAreaEntry());
    });
    const std::optional<consent_view> view = probe.wait(*window());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->desktop, L"PxConsentDesktop");
    EXPECT_EQ(view->text_html, plx::platform::to_utf8(r.uninstall ? kUninstallQuestion : kProtectedAreaQuestion));
    EXPECT_EQ(view->title, L"Dorad Internet Security") << "the display name of the edition with the brand";
    EXPECT_EQ(view->no, L"No (60)");
    ASSERT_TRUE(plx::setup_testing::taken(plx::setup_testing::press(*view, r.press)));
    EXPECT_EQ(request.answer(), r.answer ? 1 : 0);
  }
}

}  // namespace
