// The setup GUI with the real engine as its notify interface, for the consent prompt: the engine's settings
// module holds the settings password ("PasswordMask" and "PasswordHash", as the engine reads them), its
// screen-reader question looks at the machine's processes, and the prompt is asked for through the host as
// the engine asks (GuiWizard::Consent on an engine thread). The setup window shows the frame page.
//
// Thread safety: the test's thread; the engine's questions run on the prompt's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/crypto/sha256.h"
#include "base/files/directories/directories.h"
#include "engine/process/mervik_process.h"
#include "framework/settings/src/property/settings.h"
#include "framework/strings/hex.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "ui/setup/tests/dialogs/consent/consent_probe.h"
#include "ui/setup/tests/support/setup_gui_fixture.h"

namespace plx::setup_testing {

class consent_test : public setup_gui_test {
 protected:
  // Machine seconds per real second: slow enough by default that no countdown tick comes between the
  // prompt's completion and the test's look at it.
  virtual double time_scale() const { return 0.1; }
  virtual int dpi() const { return 96; }
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p = setup_gui_test::profile();
    p.time_scale = time_scale();
    p.document["display"]["dpi"] = dpi();
    return p;
  }

  void SetUp() override {
    setup_gui_test::SetUp();
    if (HasFatalFailure()) return;
    plx::files::create_directories(L"C:\\P\\setup");
    engine_ = std::make_unique<plx::mervik::MervikProcess>();
    engine_->state().InitPathSymbols(L"C:\\P", L"C:\\P\\setup", L"");
    ASSERT_EQ(engine_->Init(), 0u);
    plx::files::create_directories(engine_->state().mSymbols.ExpandPath(L"%RWPATH%"));  // the settings store's
    storage.notify = engine_.get();
    storage.edition = 3;
    ASSERT_NO_FATAL_FAILURE(before_gui());
    ASSERT_TRUE(start_gui());
    setup_ = window();
    ASSERT_NE(setup_, nullptr);
    SendMessageW(setup_->WindowHandle(), plx::mervik::kSetupShowPage, plx::mervik::kPageUninstallProgress, 0);
    ASSERT_TRUE(IsWindowVisible(setup_->WindowHandle()));
  }
  void TearDown() override {
    stop_gui();
    if (engine_) engine_->Shutdown();
    engine_.reset();
    setup_gui_test::TearDown();
  }

  // What a test sets up before the GUI starts.
  virtual void before_gui() {}

  // The settings password as the product's settings keep it: the mask's password bit and the upper-case
  // SHA-256 text of the password's UTF-16LE bytes with their terminator.
  void set_settings_password(const std::wstring& password) {
    std::vector<std::uint8_t> bytes = plx::platform::to_utf16le(password);
    bytes.insert(bytes.end(), 2, 0);
    std::uint8_t digest[32];
    plx::root::sha256_compute(bytes.data(), bytes.size(), digest);
    const std::wstring hash = plx::strings::BytesToHexW(digest, sizeof digest, false, L"");
    ASSERT_EQ(engine_->SgnSetValue(nullptr, L"pxcfg://settings/Common/PasswordHash", hash.c_str()), 0);
    ASSERT_EQ(plx::settings::AcquireSettingsModule()->SetPropertyInt32(L"pxcfg://settings/Common/PasswordMask", 1), 0);
    ASSERT_TRUE(engine_->SgnHasSettingsPassword());
    ASSERT_TRUE(engine_->SgnCheckSettingsPassword(nullptr, password.c_str()));
    ASSERT_FALSE(engine_->SgnCheckSettingsPassword(nullptr, L"wrong"));
  }

  // A consent request of the engine's, on an engine thread of its own.
  box_request ask(std::wstring text, std::wstring caption, UINT countdown) {
    return box_request([this, text, caption, countdown] { return wizard()->Consent(text.c_str(), caption.c_str(), countdown); });
  }

  HWND setup_handle() const { return setup_->WindowHandle(); }

  std::unique_ptr<plx::mervik::MervikProcess> engine_;
  SetupWnd* setup_ = nullptr;
};

}  // namespace plx::setup_testing
