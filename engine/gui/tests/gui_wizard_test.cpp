// The host's lifetime and the GUI thread's start and stop, over a real GUI thread of the stand-in setup
// application.
#include "engine/gui/gui_wizard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gui/gui_globals.h"
#include "engine/gui/tests/support/gui_host_fixture.h"
#include "platform/gui/dialogs/message_boxes.h"
#include "platform/windows.h"

// Checks the one host that a process shares and the GUI it runs. The usual order is Acquire, then
// StartGui, which finds HTMLayout.dll and loads it once as a proof before the application's own
// thread comes up, then StopGui or the last Release. The static questions such as SharedSetupData,
// GuiApplication and HtmlayoutPath show what is left after each step. The log tells how often
// something happened, so most checks count lines instead of looking for one.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using gui_testing::k_beside_engine;
using platform::message_box_record;

constexpr char kStarted[] = "Setup gui was successfully started.";
constexpr char kStopped[] = "Setup gui was successfully stopped.";
// Told apart from the next line by how far the start came: this one is for an application that did
// not come up, the next for a missing HTMLayout.dll.
constexpr char kNotStarted[] = "Setup gui was not started.";
constexpr char kNotFound[] = "Setup gui was not successfully started. HTMLayout.dll was not found.";

class GuiHost : public gui_testing::gui_host_test {};

TEST_F(GuiHost, AcquireRefusesANullOrInvalidModuleAndANullStoreAndLeavesNoHost) {
  // One bad argument per row with the other one good, so each refusal has a single cause.
  const struct {
    HMODULE module;
    LocalStorage* store;
  } cases[] = {{nullptr, &storage}, {reinterpret_cast<HMODULE>(-1), &storage}, {engine(), nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(GuiWizard::Acquire(c.module, c.store), nullptr) << c.module << " " << c.store;
    std::wstring text;
    EXPECT_FALSE(GuiWizard::GetHostString(10042, text)) << "no host";
    // False shows that the refused Acquire did not count as a reference.
    EXPECT_FALSE(GuiWizard::Release()) << "no reference";
    EXPECT_EQ(SharedSetupData(), nullptr);
  }
}

TEST_F(GuiHost, ReferencesShareOneHostAndTheLastReleaseStopsTheGui) {
  EXPECT_FALSE(GuiWizard::Release()) << "count 0";
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(SharedSetupData(), &storage);
  EXPECT_EQ(SharedModuleInstance(), engine());
  LocalStorage other;
  // A module that the first Acquire would refuse is accepted here, because an existing host is
  // returned before the arguments matter. The call still counts: two releases are needed below.
  EXPECT_EQ(GuiWizard::Acquire(reinterpret_cast<HMODULE>(-1), &other), host) << "arguments ignored";
  EXPECT_EQ(host->storage(), &storage);
  install_htmlayout("Program Files/Dorad/HTMLayout.dll");
  ASSERT_TRUE(host->StartGui());

  EXPECT_TRUE(GuiWizard::Release());
  EXPECT_TRUE(host->IsGuiRunning(false)) << "one reference is still held";
  EXPECT_EQ(logged(kStopped), 0);
  // The hub turns the id into text through the host, so a right title shows that the host still
  // serves it.
  hub.SetTitleById(10096);
  EXPECT_EQ(hub.GetTitle(), L"Checking install conditions") << "the hub's string source";

  EXPECT_TRUE(GuiWizard::Release());
  EXPECT_EQ(logged(kStopped), 1);
  // From here on only static methods are asked; the host pointer must not be used after the last
  // release.
  EXPECT_EQ(GuiApplication(), nullptr);
  EXPECT_EQ(GuiWizard::RunningWindow(false), nullptr);
  EXPECT_EQ(SharedSetupData(), nullptr) << "the store may be destroyed now";
  // With no source for the text the title keeps its old value instead of becoming empty.
  hub.SetTitleById(10027);
  EXPECT_EQ(hub.GetTitle(), L"Checking install conditions") << "the hub has no string source left";
  EXPECT_FALSE(GuiWizard::Release());
  // Passing false to the questions above keeps them quiet, even when the answer is no.
  EXPECT_TRUE(platform::recorded_message_boxes().empty());
}

TEST_F(GuiHost, StartGuiRunsTheApplicationsThreadUntilStopGui) {
  install_htmlayout("Program Files/Dorad/HTMLayout.dll");
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(GuiWizard::RunningWindow(false), nullptr);
  ASSERT_TRUE(host->StartGui());
  EXPECT_EQ(logged("Running module version: HTMLayout.dll - '3.3.2.7'"), 1);
  EXPECT_EQ(logged("Loaded module version: C:\\Program Files\\Dorad\\HTMLayout.dll - '3.3.2.7'"), 1);
  EXPECT_EQ(logged(kStarted), 1);
  EXPECT_EQ(HtmlayoutPath(), k_beside_engine);
  // The load only proves that the file is a usable module; the start keeps the path, not the
  // module.
  EXPECT_EQ(GetModuleHandleW(L"HTMLayout.dll"), nullptr) << "the proof load was freed";

  const HWND window = GuiWizard::RunningWindow(false);
  ASSERT_NE(window, nullptr);
  ISetupGuiApplication* application = GuiApplication();
  ASSERT_NE(application, nullptr);
  // The window belongs to a thread of its own, and the next check ties the window handle to that
  // same thread.
  EXPECT_NE(application->SetupWindow()->GuiThreadId(), GetCurrentThreadId());
  EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), application->SetupWindow()->GuiThreadId());

  // A second start counts as success but must leave the running application and its thread in
  // place.
  EXPECT_TRUE(host->StartGui()) << "already running";
  EXPECT_EQ(logged(kStarted), 1) << "nothing started twice";
  EXPECT_EQ(GuiApplication(), application);

  EXPECT_TRUE(host->StopGui());
  EXPECT_EQ(logged(kStopped), 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(GuiApplication(), nullptr);
  EXPECT_EQ(GuiApplicationThread(), nullptr);
  EXPECT_TRUE(HtmlayoutPath().empty());
  EXPECT_FALSE(host->IsGuiRunning(false));
  // A stop with nothing to stop answers false and logs neither success nor failure.
  EXPECT_FALSE(host->StopGui()) << "nothing runs";
  EXPECT_EQ(logged(kStopped), 1);
  EXPECT_EQ(logged("Setup gui was not stopped."), 0);

  // Shows that the stop left no state behind that would block a new start. The second started line
  // makes the count 2.
  ASSERT_TRUE(host->StartGui()) << "started again after a stop";
  EXPECT_EQ(logged(kStarted), 2);
}

// Where "HTMLayout.dll" is, and what the start makes of it. Only full paths are tried: the engine's folder,
// then the setup folder, never the current folder.
TEST_F(GuiHost, StartGuiLoadsTheHtmlEngineOnlyFromTheEngineOrSetupFolder) {
  // The last two places put a good module into the current folder, where a load by bare name could
  // find it. The start must fail there all the same.
  enum class place { engine_folder, setup_folder, both, nowhere, current_folder, not_a_module };
  const struct {
    place where;
    bool started;
    const wchar_t* path;
    // Beginnings of the expected log lines. The two for a file that is no module stop before the
    // error code, which the test leaves open.
    std::vector<std::string> lines;
  } cases[] = {
      {place::engine_folder, true, k_beside_engine,
       {"Running module version: HTMLayout.dll - '3.3.2.7'",
        "Loaded module version: C:\\Program Files\\Dorad\\HTMLayout.dll - '3.3.2.7'", kStarted}},
      {place::setup_folder, true, L"C:\\Setup\\HTMLayout.dll",
       {"Running module version: HTMLayout.dll - '3.3.2.7'",
        "Loaded module version: C:\\Setup\\HTMLayout.dll - '3.3.2.7'", kStarted}},
      {place::both, true, k_beside_engine,
       {"Running module version: HTMLayout.dll - '3.3.2.7'",
        "Loaded module version: C:\\Program Files\\Dorad\\HTMLayout.dll - '3.3.2.7'", kStarted}},
      {place::nowhere, false, L"", {kNotFound}},
      {place::current_folder, false, L"", {kNotFound}},
      {place::not_a_module, false, L"",
       {"LoadLibraryEx('C:\\Program Files\\Dorad\\HTMLayout.dll') has failed with code ",
        "LoadLibrary('C:\\Program Files\\Dorad\\HTMLayout.dll') has failed with code "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.where));
    // Gives each row a fresh fixture, so log counts and installed files don't carry over. The
    // calls stay paired: the first TearDown ends the set-up that GoogleTest made, and the last
    // SetUp is ended by GoogleTest.
    TearDown();
    SetUp();
    storage.SetSetupFolder(L"C:\\Setup");
    switch (c.where) {
      case place::engine_folder: install_htmlayout("Program Files/Dorad/HTMLayout.dll"); break;
      case place::setup_folder: install_htmlayout("Setup/HTMLayout.dll"); break;
      case place::both:
        install_htmlayout("Program Files/Dorad/HTMLayout.dll");
        install_htmlayout("Setup/HTMLayout.dll");
        break;
      case place::nowhere: break;
      case place::current_folder:
        install_htmlayout("Work/HTMLayout.dll");
        ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\Work"));
        break;
      case place::not_a_module:
        // The module in the current folder would be taken by a load by bare name.
        write_text_file("Program Files/Dorad/HTMLayout.dll");
        install_htmlayout("Work/HTMLayout.dll");
        ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\Work"));
        break;
    }
    GuiWizard* host = acquire();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->StartGui(), c.started);
    EXPECT_EQ(host->IsGuiRunning(false), c.started);
    EXPECT_EQ(HtmlayoutPath(), c.path);
    EXPECT_EQ(GetModuleHandleW(L"HTMLayout.dll"), nullptr) << "nothing stays loaded";
    std::vector<std::string> lines;
    for (const std::string& line : c.lines) {
      const auto found = logged_starting(line);
      // Exactly one, so a line logged twice fails as well as a missing one.
      EXPECT_EQ(found.size(), 1u) << line;
      lines.insert(lines.end(), found.begin(), found.end());
    }
    if (c.where == place::not_a_module) {
      // Both lines are measured against the longer first beginning. The LoadLibrary one is two
      // characters shorter, so its line needs at least three characters after it to pass.
      for (const std::string& line : lines) EXPECT_GT(line.size(), c.lines[0].size()) << "the code is named";
    }
    EXPECT_EQ(logged(kStarted), c.started ? 1 : 0);
    // Holds for the failing rows too: they end at the HTML engine, before an application is
    // started.
    EXPECT_EQ(logged(kNotStarted), 0);
    if (c.where == place::nowhere || c.where == place::current_folder) {
      EXPECT_TRUE(logged_starting("Running module version").empty());
    }
  }
}

TEST_F(GuiHost, AnApplicationThatCannotMakeItsWindowEndsTheStartWithoutAHang) {
  install_htmlayout("Program Files/Dorad/HTMLayout.dll");
  // Has to be set before the start, since the application meets it while it comes up on its
  // thread.
  gui_testing::script().fail_init = true;
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->StartGui());
  EXPECT_EQ(logged(kNotStarted), 1);
  EXPECT_EQ(logged(kStarted), 0);
  // A failed start must leave the same state as a stop: no application, no path and nothing for
  // StopGui to do.
  EXPECT_EQ(GuiApplication(), nullptr);
  EXPECT_TRUE(HtmlayoutPath().empty());
  EXPECT_FALSE(host->StopGui());

  // The same host is used again, without a new Acquire.
  gui_testing::script().fail_init = false;
  EXPECT_TRUE(host->StartGui()) << "nothing of the failed start is left in the way";
  // The only reference, so this release also stops the GUI and logs it.
  EXPECT_TRUE(GuiWizard::Release());
  EXPECT_EQ(logged(kStopped), 1);
}

TEST_F(GuiHost, AnInsistingQuestionWithoutAGuiShowsTheErrorBox) {
  GuiWizard* host = acquire();
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->StartGui()) << "no HTML engine installed";
  EXPECT_FALSE(host->IsGuiRunning(false));
  EXPECT_EQ(GuiWizard::RunningWindow(false), nullptr);
  EXPECT_TRUE(platform::recorded_message_boxes().empty());
  // True means that the caller insists on a GUI: the answer is still no, but now with a box and a
  // log line. The same calls with false left no box.
  EXPECT_FALSE(host->IsGuiRunning(true));
  EXPECT_EQ(GuiWizard::RunningWindow(true), nullptr);
  const message_box_record box{GetCurrentProcessId(), L"Setup GUI",
                               L"Setup library was not initialized successfully. Setup cannot continue.", 16};
  // Whole records are compared, one for each of the two insisting questions, so a third box or
  // another caption would fail.
  EXPECT_EQ(platform::recorded_message_boxes(), (std::vector<message_box_record>{box, box}));
  EXPECT_EQ(logged("Setup gui is not running but it was desired to be used."), 2);
  EXPECT_EQ(host->WaitForGuiResult(), 0);
}

}  // namespace
}  // namespace plx::mervik
