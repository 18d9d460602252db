// The host's strings, message boxes, consent prompts, confirmations and progress page: through the system's
// boxes (the machine's scripted answers) while no GUI runs, through the setup window (the stand-in
// application's real GUI thread) while one does.
#include "engine/gui/gui_wizard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/gui_globals.h"
#include "engine/gui/tests/support/gui_host_fixture.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"

// Calls the host's string, box, consent, confirmation and progress methods and compares their
// answers with what the machine or the setup window recorded. HostBoxes builds a machine profile
// in which the text of a box picks its button, so a case scripts its answer through the text it
// shows. Without a started GUI the tests read platform::recorded_message_boxes(), a list that
// grows during a test; once StartGui() has succeeded they read script().taken(), which hands over
// the window's requests and empties the list. HostConfirmations reuses the same profile with the
// button and the device state taken from its case.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using platform::message_box_record;

const std::wstring kUninstallConsent =
    L"An attempt has been made to uninstall Dorad. This may be a legitimate action, but could also be the result of "
    L"a malware attack. Allowing this action will leave your system unprotected.";
const std::wstring kProtectedAreaConsent =
    L"An attempt has been made to enter a protected area of Dorad (update, repair or component change). This may be "
    L"a legitimate action, but could also be the result of a malware attack.";

// The machine answers a box whose text is "answer <n>" with n, and the two consent prompts with the test's
// answer for them.
class HostBoxes : public gui_testing::gui_host_test {
 protected:
  // Answers are looked up by the box's UTF-8 text, so the consent texts above must match the
  // module's strings character for character; a differing text would find no entry here.
  platform::machine_profile profile() const override {
    platform::machine_profile p = gui_host_test::profile();
    for (const int answer : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE}) {
      p.document["message_boxes"]["answer " + std::to_string(answer)] = answer;
    }
    p.document["message_boxes"][platform::to_utf8(kProtectedAreaConsent)] = consent_button();
    p.document["message_boxes"][platform::to_utf8(kUninstallConsent)] = consent_button();
    if (device_answer() >= 0) {
      // Eight hex digits and the terminator fill the nine characters: state 1 becomes "01000000",
      // state 0 becomes "00000000". With -1 this method adds no entry for the device.
      char bytes[9];
      std::snprintf(bytes, sizeof bytes, "%02X000000", device_answer());
      p.document["devices"]["plxSP"]["0xB2D600A8"] = bytes;
    }
    return p;
  }
  virtual int consent_button() const { return IDYES; }
  // The self-protection device's state answer; -1: no device.
  virtual int device_answer() const { return -1; }

  // Texts in the order the boxes were shown. Nothing here clears the record, so a caller that
  // wants the later boxes must take the earlier ones off.
  static std::vector<std::wstring> box_texts() {
    std::vector<std::wstring> texts;
    for (const auto& box : platform::recorded_message_boxes()) texts.push_back(box.text);
    return texts;
  }
};

TEST_F(HostBoxes, ResultCodesHaveTheirSetupTexts) {
  std::wstring text;
  EXPECT_FALSE(GetSetupErrorString(0xA001, text)) << "no host";
  ASSERT_NE(acquire(), nullptr);
  // Codes without a text of their own still succeed and give "Unknown error", even 0 and 0xA104,
  // which lies between known codes. 0xA106 and 0xA107 share one text.
  const struct {
    std::uint32_t code;
    const wchar_t* text;
  } cases[] = {{0xA001, L"Invalid file signature. Setup will terminate."},
               {0xA002, L"The package is broken."},
               {0xA004, L"Setup is already running."},
               {0xA105, L"Error: Cannot connect to server."},
               {0xA106, L"Host unreachable."},
               {0xA107, L"Host unreachable."},
               {0xA108, L"The proxy needs authentication."},
               {0xA109, L"Error: HTTP server returned error  "},
               {0xA10A, L"DNS resolve has failed"},
               {0xA104, L"Unknown error"},
               {0x1234, L"Unknown error"},
               {0, L"Unknown error"},
               {0xFFFFFFFF, L"Unknown error"}};
  for (const auto& c : cases) {
    // Emptied so that a call which leaves text alone cannot pass on the previous row's value, as
    // it could for 0xA107 after 0xA106.
    text.clear();
    EXPECT_TRUE(GetSetupErrorString(c.code, text)) << std::hex << c.code;
    EXPECT_EQ(text, c.text) << std::hex << c.code;
  }
}

// LoadString in the asked language, 0 for the store's, and English when the language lacks the text.
TEST_F(HostBoxes, StringsComeInTheStoresLanguageAndFallBackToEnglish) {
  storage.language = 1031;
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  std::wstring english;
  std::wstring german;
  ASSERT_TRUE(host->GetString(10042, english));
  std::uint32_t size = 0;
  ASSERT_TRUE(host->LoadString(10042, nullptr, &size, 1033));
  // The size query counts the terminator, so a text of 10 characters needs 11.
  EXPECT_EQ(size, english.size() + 1);
  // Filled with question marks so that reading it as a C string below gives the expected text only
  // when the call wrote its own terminator.
  std::vector<wchar_t> buffer(64, L'?');
  // size goes in as the room and comes out as the needed length, so it is set again before the
  // next call.
  size = 64;
  EXPECT_TRUE(host->LoadString(10096, buffer.data(), &size, 1049)) << "no Russian text: English";
  EXPECT_EQ(std::wstring(buffer.data()), L"Checking install conditions");
  size = 64;
  EXPECT_FALSE(host->LoadString(9999, buffer.data(), &size, 0));
  EXPECT_FALSE(host->GetString(9999, german));
  EXPECT_EQ(german, L"") << "nothing assigned";
}

TEST_F(HostBoxes, WithoutAGuiTheSystemsBoxAnswersInTheGuiCodes) {
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  const struct {
    int button;
    std::int32_t answer;
  } cases[] = {{IDOK, kGuiOther},     {IDCANCEL, kGuiCancel}, {IDABORT, kGuiAbort},
               {IDRETRY, kGuiRetry},  {IDIGNORE, kGuiIgnore}, {IDYES, kGuiYes},
               {IDNO, kGuiNo},        {IDTRYAGAIN, kGuiOther}, {IDCONTINUE, kGuiContinue}};
  for (const auto& c : cases) {
    const std::wstring text = L"answer " + std::to_wstring(c.button);
    // The scripted button follows from the text, not from the buttons offered, which is how
    // MB_YESNOCANCEL can come back with IDRETRY or IDCONTINUE. IDOK and IDTRYAGAIN have no code of
    // their own here and both become kGuiOther.
    EXPECT_EQ(host->MessageBox(text.c_str(), L"caption", MB_YESNOCANCEL, 0, L"<b>second</b>"), c.answer) << c.button;
    EXPECT_EQ(platform::recorded_message_boxes().back(),
              (message_box_record{GetCurrentProcessId(), L"caption", text, MB_YESNOCANCEL}))
        << "text before caption; the second text is not shown";
  }
  // By string ids: the module's texts, text id first.
  EXPECT_EQ(host->MessageBoxById(10082, 10027, MB_ICONERROR, 0, 0), kGuiOther);
  EXPECT_EQ(platform::recorded_message_boxes().back(),
            (message_box_record{GetCurrentProcessId(), L"Error",
                                L"This version of the setup cannot continue on this computer.", MB_ICONERROR}));
  // A text or caption without a string shows nothing.
  const std::size_t shown = platform::recorded_message_boxes().size();
  // The count is taken first because an id without a string must end the call before a box is
  // shown, whether the text id or the caption id is the missing one.
  EXPECT_EQ(host->MessageBoxById(9999, 10027, MB_OK, 0, 0), kGuiNoAnswer);
  EXPECT_EQ(host->MessageBoxById(10082, 9999, MB_OK, 0, 0), kGuiNoAnswer);
  EXPECT_EQ(platform::recorded_message_boxes().size(), shown);
  EXPECT_TRUE(gui_testing::script().taken().empty()) << "no window was asked";
}

TEST_F(HostBoxes, WithoutAGuiConsentIsAYesNoBox) {
  storage.edition = 2;
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  const struct {
    int button;
    std::int32_t answer;
  } cases[] = {{IDYES, kGuiYes}, {IDNO, kGuiNo}, {IDCANCEL, kGuiCancel}};  // IDCANCEL: closed with Esc
  for (const auto& c : cases) {
    const std::wstring text = L"answer " + std::to_wstring(c.button);
    EXPECT_EQ(host->Consent(text.c_str(), L"caption", 60), c.answer) << c.button;
    EXPECT_EQ(platform::recorded_message_boxes().back(),
              (message_box_record{GetCurrentProcessId(), L"caption", text, MB_YESNO}));
  }
  // Caption 0 is the product's display name with the brand.
  EXPECT_EQ(host->ConsentById(10116, 0, 60), kGuiYes);
  EXPECT_EQ(platform::recorded_message_boxes().back(),
            (message_box_record{GetCurrentProcessId(), L"Dorad Internet Security", kUninstallConsent, MB_YESNO}));
  EXPECT_EQ(host->ConsentById(10116, 10027, 60), kGuiYes);
  EXPECT_EQ(platform::recorded_message_boxes().back().caption, L"Error");
  const std::size_t shown = platform::recorded_message_boxes().size();
  EXPECT_EQ(host->ConsentById(9999, 0, 60), kGuiNoAnswer) << "a text id without a string";
  EXPECT_EQ(platform::recorded_message_boxes().size(), shown);
}

// ConfirmProtectedAreaEntry and ConfirmUninstall over the engine's answers, the device's state and the
// consent prompt's button.
struct ConfirmCase {
  const char* name;
  bool consent_needed;
  int device;  // the device's state answer; -1: no device
  bool password;
  int button;
  // True also when nothing was asked: in the case without device and password the scripted button
  // is no, yet entry is allowed because no prompt appeared.
  bool protected_area;  // ConfirmProtectedAreaEntry's answer
  bool asked;           // whether 10117 was asked
  bool uninstall;       // ConfirmUninstall's answer (10116 asked whenever consent is needed)
};

class HostConfirmations : public HostBoxes, public ::testing::WithParamInterface<ConfirmCase> {
 protected:
  int consent_button() const override { return GetParam().button; }
  int device_answer() const override { return GetParam().device; }
};

// The two questions run in a fixed order because the box record adds up. After
// ConfirmProtectedAreaEntry it holds one text or none, and that one is taken off before the
// uninstall prompts are counted: ActiveDeviceYes ends with 2 boxes, 2 - 1 = 1. With no consent
// needed it is 0 - 0 = 0.
TEST_P(HostConfirmations, AskOnlyWhenConsentIsNeeded) {
  const ConfirmCase& c = GetParam();
  notify.consent_needed = c.consent_needed;
  notify.settings_password = c.password;
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->ConfirmProtectedAreaEntry(), c.protected_area);
  EXPECT_EQ(box_texts(), c.asked ? std::vector<std::wstring>{kProtectedAreaConsent} : std::vector<std::wstring>{});
  EXPECT_EQ(host->ConfirmUninstall(), c.uninstall);
  const std::size_t uninstall_boxes = box_texts().size() - (c.asked ? 1 : 0);
  EXPECT_EQ(uninstall_boxes, c.consent_needed ? 1u : 0u);
}

// The protected area is asked about when consent is needed and either the device answers 1 or a
// settings password is set; a device that answers 0 counts like none. The uninstall prompt depends
// on consent alone, so in InactiveDeviceNoPassword the same no lets the protected area through
// unasked and refuses the uninstallation.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostConfirmations,
    ::testing::Values(ConfirmCase{"NoConsentNeeded", false, 1, true, IDYES, true, false, true},
                      ConfirmCase{"NoDeviceNoPassword", true, -1, false, IDNO, true, false, false},
                      ConfirmCase{"InactiveDeviceNoPassword", true, 0, false, IDNO, true, false, false},
                      ConfirmCase{"ActiveDeviceYes", true, 1, false, IDYES, true, true, true},
                      ConfirmCase{"ActiveDeviceNo", true, 1, false, IDNO, false, true, false},
                      ConfirmCase{"PasswordWithoutDeviceYes", true, -1, true, IDYES, true, true, true},
                      ConfirmCase{"PasswordWithoutDeviceClosed", true, -1, true, IDCANCEL, false, true, false}),
    [](const ::testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });

TEST_F(HostBoxes, WithAGuiBoxesConsentAndTheProgressPageGoThroughTheSetupWindow) {
  install_htmlayout("Program Files/Dorad/HTMLayout.dll");
  storage.edition = 2;
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->StartGui());
  gui_testing::script().box_answer = kGuiRetry;
  gui_testing::script().consent_answer = kGuiNo;

  EXPECT_EQ(host->MessageBox(L"text", L"caption", MB_RETRYCANCEL, 1, nullptr), kGuiRetry);
  EXPECT_EQ(host->MessageBoxById(10082, 10027, MB_ICONERROR, 0, 0), kGuiRetry);
  EXPECT_EQ(host->Consent(L"consent text", L"consent caption", 60), kGuiNo);
  EXPECT_EQ(host->ConsentById(10116, 0, 30), kGuiNo);
  EXPECT_FALSE(host->ConfirmUninstall()) << "the window's no";
  host->ShowProgressPage(true);
  // Requests in call order. The number after a box is its style, MB_RETRYCANCEL = 5 and
  // MB_ICONERROR = 16; after a consent it is the seconds, 60 for ConfirmUninstall.
  // ShowProgressPage(true) asks for page 8, and false further down for page 6.
  EXPECT_EQ(gui_testing::script().taken(),
            (std::vector<std::wstring>{L"box caption|text|5",
                                       L"box Error|This version of the setup cannot continue on this computer.|16",
                                       L"consent consent caption|consent text|60",
                                       L"consent Dorad Internet Security|" + kUninstallConsent + L"|30",
                                       L"consent Dorad Internet Security|" + kUninstallConsent + L"|60",
                                       L"page 8"}));
  EXPECT_TRUE(platform::recorded_message_boxes().empty()) << "no system box";

  // Without a progress hub there is no progress page.
  storage.progress = nullptr;
  host->ShowProgressPage(false);
  EXPECT_TRUE(gui_testing::script().taken().empty());
  storage.progress = &hub;
  host->ShowProgressPage(false);
  EXPECT_EQ(gui_testing::script().taken(), std::vector<std::wstring>{L"page 6"});
}

TEST_F(HostBoxes, WaitForGuiResultWaitsForTheUninstallProgressPagesAnswer) {
  install_htmlayout("Program Files/Dorad/HTMLayout.dll");
  gui_testing::script().uninstall_answer = kGuiCancel;
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->StartGui());
  host->ShowProgressPage(true);
  EXPECT_EQ(host->WaitForGuiResult(), kGuiCancel);
  EXPECT_EQ(gui_testing::script().taken(), std::vector<std::wstring>{L"page 8"});
}

TEST_F(HostBoxes, WithoutAGuiTheProgressPageIsAnErrorBoxOnly) {
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  host->ShowProgressPage(false);
  EXPECT_EQ(box_texts(),
            std::vector<std::wstring>{L"Setup library was not initialized successfully. Setup cannot continue."});
  // The hub is tested ahead of the GUI: with a hub the missing GUI gives one box, without one the
  // call shows nothing and the count stays 1.
  storage.progress = nullptr;
  host->ShowProgressPage(false);
  EXPECT_EQ(box_texts().size(), 1u) << "without a hub nothing is asked";
}

}  // namespace
}  // namespace plx::mervik
