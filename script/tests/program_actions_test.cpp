// The program actions against the program stand-in: the command lines they start, the exit codes they judge,
// retries, the kill of a program that outlives its time-out, and the deferral of a program being replaced;
// the named actions against custom actions this program exports as the engine module would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/detail/paths.h"
#include "platform/processes/detail/process_object.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "script/actions/programs/program_actions.h"
#include "script/tests/action_fixture.h"
#include "script/tests/transaction_files.h"
#include "tests/support/program_standin.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

// The calls of this program's exports, as the engine module exports its custom actions: the plain name of a
// 64-bit engine, the decorated one of a 32-bit engine, and a decorated export that is no custom action.
struct ExportCalls {
  int plain = 0, decorated = 0, other = 0;
  bool arguments_as_documented = true;
} g_calls;

void Record(int& counter, HWND window, HINSTANCE module, LPSTR command_line, int show) {
  ++counter;
  g_calls.arguments_as_documented = g_calls.arguments_as_documented && !window && module == GetModuleHandleW(nullptr) &&
                                    !command_line && show == 0;
}
void WINAPI PlainShields(HWND w, HINSTANCE m, LPSTR c, int s) { Record(g_calls.plain, w, m, c, s); }
void WINAPI DecoratedShields(HWND w, HINSTANCE m, LPSTR c, int s) { Record(g_calls.decorated, w, m, c, s); }
void WINAPI NoCustomAction(HWND w, HINSTANCE m, LPSTR c, int s) { Record(g_calls.other, w, m, c, s); }

}  // namespace

PLX_EXPORT("AcsStartShields", PlainShields);
PLX_EXPORT("_AcsStartShields@16", DecoratedShields);
PLX_EXPORT("_MervikInit@16", NoCustomAction);

namespace plx::repository {
namespace {

using plx::testing::install_program_standin;
using plx::testing::plan_program_standin;
using plx::testing::program_standin_runs;
namespace standin = plx::testing::standin;
using testing::LoadAction;
using testing::Logged;

constexpr const wchar_t* kSetup = L"C:\\Apps\\setup.exe";
constexpr const wchar_t* kRegvoy32 = L"C:\\Program Files (x86)\\Dorad\\Regvoy.exe";
constexpr const wchar_t* kRegvoy64 = L"C:\\Program Files\\Dorad\\Regvoy.exe";
constexpr const wchar_t* kRunDll32 = L"C:\\Program Files (x86)\\Dorad\\plxRunDll.exe";
constexpr const wchar_t* kRunDll64 = L"C:\\Program Files\\Dorad\\plxRunDll.exe";
constexpr const wchar_t* kPowerShell = L"C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\PowerShell.exe";

// The exit codes of every process of `image` the machine's table holds, started here or by them; nothing for
// one that still runs.
std::vector<std::optional<DWORD>> EndsOf(const std::wstring& image) {
  std::vector<std::optional<DWORD>> ends;
  auto mapping = platform::detail::process_kernel();
  platform::detail::kernel_lock lock(*mapping);
  for (const auto& p : lock.region().processes) {
    if (p.state == platform::detail::process_state::free || !platform::iequals(platform::from_utf8(p.image), image)) {
      continue;
    }
    ends.push_back(p.state == platform::detail::process_state::exited ? std::optional<DWORD>(p.exit_code)
                                                                      : std::nullopt);
  }
  return ends;
}

bool AnyRunning(const std::wstring& image) {
  for (const platform::process_info& p : platform::list_processes()) {
    if (platform::iequals(p.image, image)) return true;
  }
  return false;
}

// A PE image of `machine` (IMAGE_FILE_MACHINE_*).
void WriteImage(const std::wstring& path, std::uint16_t machine) {
  plx::testing::pe_image image = plx::testing::build_pe({}, machine != 0x14C);
  plx::testing::poke16(image.bytes, image.pe_header + 4, machine);
  platform::detail::host_path host;
  ASSERT_EQ(platform::detail::windows_to_host(path, host), 0u);
  std::filesystem::create_directories(host.path.parent_path());
  plx::testing::write_file(host.path, image.bytes);
}

class ProgramActions : public testing::ActionTest {
 protected:
  // Time-outs of seconds end in a moment.
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.time_scale = 1000;
    return p;
  }
  void SetUp() override {
    ActionTest::SetUp();
    for (const wchar_t* program : {kSetup, kRegvoy32, kRegvoy64, kRunDll32, kRunDll64}) {
      install_program_standin(program);
    }
    Context().mRegvoy32Path = kRegvoy32;
    Context().mRegvoy64Path = kRegvoy64;
    Context().mRunDll32Path = kRunDll32;
    Context().mRunDll64Path = kRunDll64;
    Context().mSymbols.SetSymbol(L"%SYS%", L"C:\\Windows\\System32", kSymbolPath);
  }
  void TearDown() override {
    for (const platform::process_info& p : platform::list_processes()) {
      if (p.image.ends_with(L".exe") && p.pid != GetCurrentProcessId()) {
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, p.pid)) {
          TerminateProcess(h, 0);
          WaitForSingleObject(h, INFINITE);
          CloseHandle(h);
        }
      }
    }
    ActionTest::TearDown();
  }
  std::int32_t Run(const std::string& xml) { return LoadAction(xml, Context())->Execute(Context()); }
};

TEST_F(ProgramActions, RunProgramRetriesUntilAnExpectedCodeAndJudgesTheLast) {
  struct Case {
    const char* name;
    std::vector<std::string> plan;
    std::string codes;
    std::size_t runs;
    std::int32_t result;
    bool reboot;
  } cases[] = {
      {"expected after two failures", {standin::exit_with(5), standin::exit_with(5), standin::exit_with(0)},
       "<expected-code>0</expected-code>", 3, 0, false},
      {"never expected", {standin::exit_with(5)}, "<expected-code>0</expected-code>", 3, 5, false},
      {"expected, with a reboot", {standin::exit_with(3010)},
       "<expected-code require_reboot='true'>3010</expected-code><expected-code>0</expected-code>", 1, 0, true},
      {"a 32-bit code", {standin::exit_with(0xC0000005)}, "<expected-code>0xC0000005</expected-code>", 1, 0, false},
      {"no expected codes: a success is not run again", {standin::exit_with(0)}, "", 1, 0, false},
      {"no expected codes: failures", {standin::exit_with(7)}, "", 3, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan_program_standin(L"setup.exe", c.plan);
    std::filesystem::remove(platform::current_machine().root() / "program_standin" / "setup.exe.runs");
    Context().mTransaction.rebootNeeded = false;
    EXPECT_EQ(Run("<run-program><path>C:\\Apps\\setup.exe</path><arguments>/q \"a b\"</arguments>" + c.codes +
                  "<retries>2</retries></run-program>"),
              c.result);
    const std::vector<std::wstring> runs = program_standin_runs(L"setup.exe");
    EXPECT_EQ(runs.size(), c.runs);
    for (const std::wstring& run : runs) EXPECT_EQ(run, L"\"C:\\Apps\\setup.exe\" /q \"a b\"");
    EXPECT_EQ(Context().mTransaction.rebootNeeded, c.reboot);
  }
}

TEST_F(ProgramActions, RunProgramKillsAProgramAndItsChildAtTheTimeOut) {
  plan_program_standin(L"setup.exe", {standin::hang_with_child});
  EXPECT_EQ(Run("<run-program><path>C:\\Apps\\setup.exe</path><timeout>10</timeout><retries>1</retries>"
                "<expected-code>0</expected-code></run-program>"),
            666);
  // How far a run got before its kill depends on the machine's load; what must hold does not.
  EXPECT_EQ(Logged(L"Executing '\"C:\\Apps\\setup.exe\"'.", log::level::info), 2) << "a killed run is retried";
  EXPECT_EQ(Logged(L"The waiting 10 seconds has timed out.", log::level::warning), 2);
  EXPECT_EQ(Logged(L"Job object terminated:'true'", log::level::warning), 2);
  EXPECT_EQ(Logged(L"Processes have been terminated.", log::level::warning), 2);
  // Both runs, and any child they started, ended with the kill's code.
  const std::vector<std::optional<DWORD>> ends = EndsOf(kSetup);
  EXPECT_GE(ends.size(), 2u);
  for (const std::optional<DWORD>& end : ends) EXPECT_EQ(end, std::optional<DWORD>(666));
}

TEST_F(ProgramActions, RunProgramWaitsForNothingWithTimeOutZero) {
  // Elevated with time-out 0: started and looked at once; it still runs, so nothing is killed or retried.
  plan_program_standin(L"setup.exe", {standin::hang});
  HANDLE ran = plx::testing::program_standin_ran_event(L"setup.exe");
  EXPECT_EQ(Run("<run-program><path>C:\\Apps\\setup.exe</path><timeout>0</timeout><retries>3</retries>"
                "</run-program>"),
            0);
  ASSERT_EQ(WaitForSingleObject(ran, INFINITE), WAIT_OBJECT_0);
  CloseHandle(ran);
  EXPECT_EQ(program_standin_runs(L"setup.exe").size(), 1u);
  EXPECT_EQ(Logged(L"The waiting 0 seconds has timed out.", log::level::warning), 1);
  EXPECT_TRUE(AnyRunning(kSetup));
  // Not elevated with time-out 0: the desktop shell starts it; with no shell running it is logged, not run.
  EXPECT_EQ(Run("<run-program><path>C:\\Apps\\setup.exe</path><arguments>-x</arguments><timeout>0</timeout>"
                "<run-elevated>false</run-elevated></run-program>"),
            0);
  EXPECT_EQ(Logged(L"Unable to execute non-elevated process '\"C:\\Apps\\setup.exe\" -x'!", log::level::error), 1);
  EXPECT_EQ(program_standin_runs(L"setup.exe").size(), 1u);
}

TEST_F(ProgramActions, ProgramsAboutToBeReplacedRunAfterTheUpdate) {
  testing::Write(L"C:\\Apps\\setup.new", "staged");
  Context().mTransaction.AddFile(L"C:\\Apps\\setup.new", kSetup, Autodetect, 0, false);
  const std::string tail = "<path>C:\\Apps\\setup.exe</path></run-program>";
  EXPECT_EQ(Run("<run-program>" + tail), 0);
  EXPECT_EQ(Run("<run-program><action-start-type>PostUpdate</action-start-type>" + tail), 0);
  ASSERT_EQ(Context().mPostUpdateList.size(), 2u);
  EXPECT_EQ(std::wstring(Context().mPostUpdateList[0]->GetName()), L"run-program");
  EXPECT_TRUE(program_standin_runs(L"setup.exe").empty());
  EXPECT_EQ(Run("<run-program><action-start-type>Immediately</action-start-type>" + tail), 0);
  EXPECT_EQ(program_standin_runs(L"setup.exe").size(), 1u);
  // The other program kinds defer the same way.
  Context().mTransaction.AddFile(L"C:\\Apps\\setup.new", L"C:\\x\\a.dll", Autodetect, 0, false);
  EXPECT_EQ(Run("<self-register><image-path>C:\\x\\a.dll</image-path></self-register>"), 0);
  EXPECT_EQ(Run("<call-dll-function><dll-path>C:\\x\\a.dll</dll-path><function-name>F</function-name>"
                "</call-dll-function>"),
            0);
  EXPECT_EQ(Context().mPostUpdateList.size(), 4u);
}

TEST_F(ProgramActions, RegistrationUsesTheToolOfTheImagesPlatform) {
  struct Case {
    std::uint16_t machine;
    const wchar_t* tool;  // nullptr: unknown platform
    DWORD platform;
  } cases[] = {{0x14C, kRegvoy32, 1}, {0x8664, kRegvoy64, 2}, {0xAA64, kRegvoy64, 5}, {0x1C4, nullptr, 4}};
  log::testing::process_logger()->threshold = log::level::info;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.platform);
    std::filesystem::remove_all(platform::current_machine().root() / "program_standin");
    WriteImage(L"C:\\x\\a.dll", c.machine);
    plan_program_standin(L"Regvoy.exe", {standin::exit_with(42)});
    const std::int32_t registered = Run("<self-register><image-path>C:\\x\\a.dll</image-path></self-register>");
    const std::int32_t unregistered = Run("<self-unregister><image-path>C:\\x\\a.dll</image-path></self-unregister>");
    const std::vector<std::wstring> runs = program_standin_runs(L"regvoy.exe");
    if (!c.tool) {
      EXPECT_EQ(registered, 2);
      EXPECT_EQ(unregistered, 2);
      EXPECT_EQ(Logged(L"self-register: image platform 4 is unknown!", log::level::error), 1);
      EXPECT_EQ(Logged(L"self-unregister: image platform 4 is unknown!", log::level::error), 1);
      EXPECT_TRUE(runs.empty());
      continue;
    }
    EXPECT_EQ(registered, 42);
    EXPECT_EQ(unregistered, 42);
    const std::wstring tool = L"\"" + std::wstring(c.tool) + L"\"";
    EXPECT_EQ(runs, (std::vector<std::wstring>{tool + L" \"C:\\x\\a.dll\"", tool + L" /U \"C:\\x\\a.dll\""}));
  }
  // The debug option while the log threshold is debug.
  log::testing::process_logger()->threshold = log::level::debug;
  std::filesystem::remove_all(platform::current_machine().root() / "program_standin");
  WriteImage(L"C:\\x\\a.dll", 0x8664);
  EXPECT_EQ(Run("<self-register><image-path>C:\\x\\a.dll</image-path></self-register>"), 0);
  EXPECT_EQ(program_standin_runs(L"Regvoy.exe"),
            (std::vector<std::wstring>{L"\"" + std::wstring(kRegvoy64) + L"\" /debug \"C:\\x\\a.dll\""}));
  // A missing image is not unregistered and starts nothing; an unreadable one returns the read's error.
  EXPECT_EQ(Run("<self-unregister><image-path>C:\\x\\none.dll</image-path></self-unregister>"), 0);
  EXPECT_EQ(Run("<self-register><image-path>C:\\x\\none.dll</image-path></self-register>"), 2);
  EXPECT_EQ(program_standin_runs(L"Regvoy.exe").size(), 1u);
}

TEST_F(ProgramActions, CallDllFunctionPassesTheLibraryAndExportAsOneArgument) {
  WriteImage(L"C:\\x y\\a.dll", 0x8664);
  plan_program_standin(L"plxRunDll.exe", {standin::exit_with(0), standin::hang});
  EXPECT_EQ(Run("<call-dll-function><dll-path>C:\\x y\\a.dll</dll-path><function-name>DllInstall</function-name>"
                "</call-dll-function>"),
            0);
  EXPECT_EQ(program_standin_runs(L"plxRunDll.exe"),
            (std::vector<std::wstring>{L"\"" + std::wstring(kRunDll64) + L"\" \"C:\\x y\\a.dll,DllInstall\""}));
  // A tool that outlives the time-out is killed.
  EXPECT_EQ(Run("<call-dll-function><dll-path>C:\\x y\\a.dll</dll-path><function-name>F</function-name>"
                "<timeout>5</timeout></call-dll-function>"),
            666);
  EXPECT_EQ(Logged(L"The process has been killed.", log::level::warning), 1);
  EXPECT_FALSE(AnyRunning(kRunDll64));
}

TEST_F(ProgramActions, PowerShellRunsTheScriptOrIsReportedMissing) {
  EXPECT_EQ(Run("<run-powershell-script><script-path>C:\\s\\a.ps1</script-path></run-powershell-script>"), 2);
  EXPECT_EQ(Logged(L"Unable to run the PowerShell script 'C:\\s\\a.ps1' because the PowerShell is not available!",
                   log::level::error),
            1);
  install_program_standin(kPowerShell);
  plan_program_standin(L"PowerShell.exe", {standin::exit_with(9)});
  EXPECT_EQ(Run("<run-powershell-script><script-path>C:\\s\\a.ps1</script-path><arguments>-n 1</arguments>"
                "</run-powershell-script>"),
            9);
  EXPECT_EQ(program_standin_runs(L"powershell.exe"),
            (std::vector<std::wstring>{L"\"" + std::wstring(kPowerShell) +
                                       L"\" -ExecutionPolicy ByPass -File \"C:\\s\\a.ps1\" -n 1"}));
}

TEST_F(ProgramActions, SavedActionsLoadAgainAsTheyWere) {
  auto program = testing::Load<ActionRunProgram>(
      "<run-program><path>p</path><run-elevated>false</run-elevated><expected-code>3</expected-code>"
      "<expected-code require_reboot='yes'>3</expected-code><expected-code>1</expected-code></run-program>",
      Context());
  ASSERT_TRUE(program);
  EXPECT_FALSE(program->mRunElevated);
  EXPECT_EQ(program->mExpectedCodes, (std::map<std::uint32_t, bool>{{1, false}, {3, true}}));
  const std::string saved = testing::SavedAction(*program);
  auto again = testing::Load<ActionRunProgram>(saved, Context());
  EXPECT_FALSE(again->mRunElevated);
  EXPECT_EQ(again->mExpectedCodes, program->mExpectedCodes);
  EXPECT_EQ(testing::SavedAction(*again), saved);
  EXPECT_TRUE(testing::Load<ActionRunProgram>("<run-program/>", Context())->mRunElevated) << "absent: elevated";
  EXPECT_TRUE(program->IsEqual(LoadAction("<run-program><path>P</path><arguments></arguments></run-program>",
                                          Context()),
                               Context()));
  EXPECT_FALSE(program->IsEqual(LoadAction("<run-program><path>p</path><arguments>x</arguments></run-program>",
                                           Context()),
                                Context()));
  EXPECT_FALSE(LoadAction("<self-register><image-path>a</image-path></self-register>", Context())
                   ->IsEqual(LoadAction("<self-unregister><image-path>a</image-path></self-unregister>", Context()),
                             Context()));
  // Made in code: elevated, no retries, Auto.
  auto made = MakeRunProgramAction(L"C:\\Apps\\setup.exe", L"/x", {{0, false}}, L"");
  EXPECT_TRUE(made->mRunElevated);
  EXPECT_EQ(made->mStartType, StartType::Auto);
  EXPECT_EQ(made->Execute(Context()), 0);
  EXPECT_EQ(program_standin_runs(L"setup.exe"), (std::vector<std::wstring>{L"\"C:\\Apps\\setup.exe\" /x"}));
  EXPECT_EQ(made->GetDescription(Context()), L"Launching executable file: C:\\Apps\\setup.exe /x");
}

// A 32-bit engine under WOW64: the engine module is this program, under the path the test gives it.
class NamedActions : public ProgramActions {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p = ProgramActions::profile();
    p.process_architecture = L"x86";
    return p;
  }
  void SetUp() override {
    ProgramActions::SetUp();
    g_calls = {};
    log::testing::process_logger()->threshold = log::level::info;
  }
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    ProgramActions::TearDown();
  }
  void EngineAt(const std::wstring& path, std::uint16_t machine) {
    ::setenv("DORAD_IMAGE_PATH", platform::to_utf8(path).c_str(), 1);
    WriteImage(path, machine);
  }
  static std::string Named(const std::string& name, bool run_dll, const std::string& more = {}) {
    return "<call-named-action><function-name>" + name + "</function-name><use-run-dll>" +
           (run_dll ? "true" : "false") + "</use-run-dll>" + more + "</call-named-action>";
  }
};

TEST_F(NamedActions, InProcessOnlyTheEnginesCustomActionsAreCalled) {
  EXPECT_EQ(Run(Named("AcsStartShields", false)), 0);
  EXPECT_EQ(g_calls.decorated, 1);
  EXPECT_EQ(g_calls.plain, 0);
  EXPECT_TRUE(g_calls.arguments_as_documented);
  EXPECT_EQ(Logged(L"Executing 'CallNamedAction', 'AcsStartShields'", log::level::info), 1);
  struct Case {
    std::string xml;
    const wchar_t* line;
  } cases[] = {
      // Exported, but no custom action: refused before anything is looked up.
      {Named("MervikInit", false), L"call-named-action: '_MervikInit@16' export not found in current module."},
      {Named("MervikInit", true), L"call-named-action: '_MervikInit@16' export not found in current module."},
      // A custom action this module does not export: the lookup's own error.
      {Named("AcsFixSasValue", false), L"call-named-action: '_AcsFixSasValue@16' export not found in current module."},
      // Letter case counts, as in the export table.
      {Named("acsstartshields", false), L"call-named-action: '_acsstartshields@16' export not found in current module."},
      {"<call-named-action><use-run-dll>false</use-run-dll></call-named-action>",
       L"call-named-action: '_@16' export not found in current module."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    const int before = Logged(c.line, log::level::error);
    EXPECT_EQ(Run(c.xml), 127);
    EXPECT_EQ(Logged(c.line, log::level::error), before + 1);
  }
  EXPECT_EQ(Logged(L"'call-named-action' element does not include valid 'function-name' element!",
                   log::level::error),
            1);
  EXPECT_EQ(g_calls.other, 0);
  EXPECT_EQ(g_calls.decorated, 1);
  EXPECT_TRUE(program_standin_runs(L"plxRunDll.exe").empty());
  // PostUpdate only defers.
  EXPECT_EQ(Run(Named("AcsStartShields", false, "<action-start-type>PostUpdate</action-start-type>")), 0);
  EXPECT_EQ(g_calls.decorated, 1);
  EXPECT_EQ(Context().mPostUpdateList.size(), 1u);
  EXPECT_EQ(Logged(L"Executing 'CallNamedAction', 'AcsStartShields'", log::level::info), 2);
}

TEST_F(ProgramActions, InProcessA64BitEngineCallsThePlainName) {
  g_calls = {};
  EXPECT_EQ(Run("<call-named-action><function-name>AcsStartShields</function-name></call-named-action>"), 0);
  EXPECT_EQ(g_calls.plain, 1);
  EXPECT_EQ(g_calls.decorated, 0);
  EXPECT_EQ(Logged(L"'call-named-action' element does not include valid 'use-run-dll' element!", log::level::error),
            1);
}

TEST_F(NamedActions, TheRunDllToolGetsTheEnginePathAndTheDecoratedName) {
  struct Case {
    const wchar_t* engine;
    std::wstring argument;
  } cases[] = {
      {L"C:\\Program Files (x86)\\Dorad\\Mervik.dll",
       L"\"C:\\Program Files (x86)\\Dorad\\Mervik.dll,_AcsRemoveWfpFilters@16\""},
      {L"C:\\Dorad\\Mervik.dll", L"C:\\Dorad\\Mervik.dll,_AcsRemoveWfpFilters@16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    std::filesystem::remove_all(platform::current_machine().root() / "program_standin");
    EngineAt(c.engine, 0x14C);
    EXPECT_EQ(Run(Named("AcsRemoveWfpFilters", true)), 0);
    EXPECT_EQ(program_standin_runs(L"plxRunDll.exe"),
              (std::vector<std::wstring>{L"\"" + std::wstring(kRunDll32) + L"\" " + c.argument}));
  }
  // A 64-bit engine file takes the 64-bit tool.
  EngineAt(L"C:\\Dorad\\Mervik.dll", 0x8664);
  EXPECT_EQ(Run(Named("AcsRemoveWfpFilters", true)), 0);
  EXPECT_EQ(program_standin_runs(L"plxRunDll.exe").back(),
            L"\"" + std::wstring(kRunDll64) + L"\" C:\\Dorad\\Mervik.dll,_AcsRemoveWfpFilters@16");
  EngineAt(L"C:\\Dorad\\Mervik.dll", 0x1C4);
  EXPECT_EQ(Run(Named("AcsRemoveWfpFilters", true)), 2);
  EXPECT_EQ(Logged(L"call-named-action: image platform 4 is unknown!", log::level::error), 1);
  EXPECT_EQ(program_standin_runs(L"plxRunDll.exe").size(), 2u) << "no tool for an unknown platform";
}

TEST_F(NamedActions, TheToolsFailureAndItsTimeOutAreTheResult) {
  EngineAt(L"C:\\Dorad\\Mervik.dll", 0x14C);
  plan_program_standin(L"plxRunDll.exe", {standin::exit_with(5), standin::hang});
  EXPECT_EQ(Run(Named("AcsStartShields", true)), 5);
  // Time-out 0: a tool still running at the first look is ended at once, with what it started.
  EXPECT_EQ(Run(Named("AcsStartShields", true, "<timeout>0</timeout>")), 1460);
  EXPECT_EQ(Logged(L"call-named-action: The waiting 0 seconds has timed out.", log::level::warning), 1);
  EXPECT_EQ(Logged(L"call-named-action: The process has been killed.", log::level::warning), 1);
  EXPECT_EQ(EndsOf(kRunDll32), (std::vector<std::optional<DWORD>>{5, 1460}));
  EXPECT_EQ(g_calls.decorated, 0) << "nothing runs in process";
}

TEST_F(NamedActions, SavedActionsLoadAgainAndCompareByName) {
  auto action = testing::Load<ActionCallNamedAction>(Named("AcsCleanupZud", true, "<timeout>7</timeout>"), Context());
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->mUseRunDll);
  const std::string saved = testing::SavedAction(*action);
  auto again = testing::Load<ActionCallNamedAction>(saved, Context());
  EXPECT_EQ(again->mFunctionName, L"AcsCleanupZud");
  EXPECT_TRUE(again->mUseRunDll);
  EXPECT_EQ(again->mTimeout, 7u);
  EXPECT_EQ(testing::SavedAction(*again), saved);
  // Saved with both children even when they were missing.
  auto bare = testing::Load<ActionCallNamedAction>("<call-named-action/>", Context());
  EXPECT_NE(testing::SavedAction(*bare).find("<function-name/><use-run-dll>false</use-run-dll>"),
            std::string::npos)
      << testing::SavedAction(*bare);
  EXPECT_TRUE(action->IsEqual(LoadAction(Named("acscleanupzud", false), Context()), Context()));
  EXPECT_FALSE(action->IsEqual(LoadAction(Named("AcsCleanupZu", true), Context()), Context()));
  EXPECT_FALSE(action->IsEqual(
      LoadAction("<call-dll-function><function-name>AcsCleanupZud</function-name></call-dll-function>", Context()),
      Context()));
  EXPECT_EQ(action->GetDescription(Context()), L"Calling named action: AcsCleanupZud");
}

}  // namespace
}  // namespace plx::repository
