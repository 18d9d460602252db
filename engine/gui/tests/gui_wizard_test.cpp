#include "engine/gui/gui_wizard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/progress/progress_callback.h"
#include "offers/local_storage.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"

namespace plx::mervik {
namespace {

using platform::message_box_record;

// The GUI host over the engine module's string tables (Mervik.dll of the build tree, linked into the
// machine); the profile answers the boxes "answer <n>" with n.
class GuiHost : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = machine_test::profile();
    for (const int answer : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN}) {
      p.document["message_boxes"]["answer " + std::to_string(answer)] = answer;
    }
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    const std::filesystem::path target = machine().host_c("Program Files/Dorad/Mervik.dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::create_symlink(PLX_MERVIK_DLL, target);
    engine_ = LoadLibraryW(L"C:\\Program Files\\Dorad\\Mervik.dll");
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    if (engine_) FreeLibrary(engine_);
    machine_test::TearDown();
  }
  HMODULE engine_ = nullptr;
};

TEST_F(GuiHost, IsTheProgressHubsStringSourceWhileItExists) {
  ProgressCallback hub;
  LocalStorage storage;
  storage.progress = &hub;
  hub.SetTitleById(10096);
  EXPECT_EQ(hub.GetTitle(), L"");
  GuiWizard* wizard = GuiWizard::Acquire(engine_, &storage);
  ASSERT_NE(wizard, nullptr);
  EXPECT_EQ(GuiWizard::Acquire(engine_, &storage), wizard);
  hub.SetTitleById(10096);
  EXPECT_EQ(hub.GetTitle(), L"Checking install conditions");
  GuiWizard::Release();
  hub.SetDescriptionById(10027);
  EXPECT_EQ(hub.GetDescription(), L"Error");  // one reference is still held
  GuiWizard::Release();
  hub.SetTitleById(10027);
  EXPECT_EQ(hub.GetTitle(), L"Checking install conditions");
}

// The setup text of each result code, from the engine module's strings; none without a host.
TEST_F(GuiHost, ResultCodesHaveTheirSetupTexts) {
  std::wstring text;
  EXPECT_FALSE(GetSetupErrorString(0xA001, text)) << "no host";
  ASSERT_NE(GuiWizard::Acquire(engine_, nullptr), nullptr);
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
               {0, L"Unknown error"},
               {0xFFFFFFFF, L"Unknown error"}};
  for (const auto& c : cases) {
    text.clear();
    EXPECT_TRUE(GetSetupErrorString(c.code, text)) << std::hex << c.code;
    EXPECT_EQ(text, c.text) << std::hex << c.code;
  }
  GuiWizard::Release();
}

TEST_F(GuiHost, MessageBoxAnswersInTheHostsCodes) {
  GuiWizard* wizard = GuiWizard::Acquire(engine_, nullptr);
  ASSERT_NE(wizard, nullptr);
  const struct {
    int answer;
    int code;
  } cases[] = {{IDCANCEL, 1}, {IDYES, 4}, {IDNO, 5}, {IDRETRY, 7}, {IDIGNORE, 8},
               {IDOK, 0},     {IDABORT, 0}, {IDTRYAGAIN, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(wizard->MessageBox(L"c", L"answer " + std::to_wstring(c.answer), MB_YESNOCANCEL), c.code) << c.answer;
  }
  // By string ids: the module's texts.
  EXPECT_EQ(wizard->MessageBox(10027, 10082, MB_ICONERROR), 0);
  const std::vector<message_box_record> boxes = platform::recorded_message_boxes();
  ASSERT_EQ(boxes.size(), std::size(cases) + 1);
  EXPECT_EQ(boxes.back(), (message_box_record{GetCurrentProcessId(), L"Error",
                                              L"This version of the setup cannot continue on this computer.", 16}));
  GuiWizard::Release();
}

TEST_F(GuiHost, AnInsistingQuestionForTheMissingWindowShowsTheErrorBox) {
  GuiWizard* wizard = GuiWizard::Acquire(engine_, nullptr);
  ASSERT_NE(wizard, nullptr);
  EXPECT_FALSE(wizard->StartGui());  // this build has no GUI library
  EXPECT_FALSE(wizard->IsGuiRunning(false));
  EXPECT_TRUE(platform::recorded_message_boxes().empty());
  EXPECT_FALSE(wizard->IsGuiRunning(true));
  EXPECT_EQ(platform::recorded_message_boxes(),
            (std::vector<message_box_record>{
                {GetCurrentProcessId(), L"Setup GUI",
                 L"Setup library was not initialized successfully. Setup cannot continue.", 16}}));
  GuiWizard::Release();
}

}  // namespace
}  // namespace plx::mervik
