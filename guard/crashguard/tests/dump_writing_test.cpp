// The crash guard's dumps: the module's install and ownership, manual and requested dumps in-process with
// their limit, duplicates, comment and fall-back types, the dump tool started from outside and its exit codes,
// and kernel dumps, on a fresh machine each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cwchar>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "guard/crashguard/tests/logged_lines.h"
#include "guard/crashguard/crash_guard_module.h"
#include "guard/crashguard/dumps/dump_forms.h"
#include "guard/crashguard/watcher_exclusion.h"
#include "settings/product_paths/product_paths.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "tests/support/dacl_bytes.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/minidump_reader.h"
#include "tools/sign/footer_signer.h"
#include "tools/sign/host_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::crashguard {
namespace {

namespace fs = std::filesystem;

bool LoggedStart(const std::string& start) {
  for (const auto& call : log::testing::calls_snapshot()) {
    const std::string line = call.text.empty() ? platform::to_utf8(call.wide) : call.text;
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

class CrashGuard : public testing::machine_test {
 protected:
  void SetUp() override {
    testing::machine_test::SetUp();
    log::testing::calls().clear();
    CreateDirectoryW(L"C:\\Dumps", nullptr);
    module_ = std::make_shared<CrashGuardModule>();
    module_->DisableSettings();
  }
  void TearDown() override {
    module_.reset();
    testing::machine_test::TearDown();
  }
  std::vector<fs::path> Dumps(const std::string& folder = "Dumps") const {
    std::vector<fs::path> out;
    if (!fs::exists(machine().host_c(folder))) return out;
    for (const auto& e : fs::directory_iterator(machine().host_c(folder))) {
      if (e.path().extension() == ".mdmp" || e.path().extension() == ".dmp") out.push_back(e.path());
    }
    return out;
  }
  // The dump tool stand-in at C:\Tools\Dumvor.exe, signed by a key of the setup binaries or not.
  void Dumper(bool signed_file, int exit_code) {
    fs::create_directories(machine().host_c("Tools"));
    std::vector<std::uint8_t> bytes = sign::read_all(testing::peer_program("dumvor_standin").string());
    if (signed_file) sign::sign_for_key_set(bytes, 1);
    sign::write_all(machine().host_c("Tools/Dumvor.exe").string(), bytes);
    fs::permissions(machine().host_c("Tools/Dumvor.exe"), fs::perms::owner_all);
    std::ofstream(machine().host_c("Tools/dumvor.plan")) << exit_code;
  }
  // The arguments of each run of the tool.
  std::vector<std::vector<std::string>> DumperRuns() const {
    std::vector<std::vector<std::string>> runs(1);
    std::ifstream in(machine().host_c("Tools/dumvor.runs"));
    for (std::string line; std::getline(in, line);) {
      if (line == "--end--") {
        runs.emplace_back();
      } else {
        runs.back().push_back(line);
      }
    }
    runs.pop_back();
    return runs;
  }
  std::shared_ptr<CrashGuardModule> module_;
};

TEST_F(CrashGuard, InstallAnswersByFolderAndDumperAndASecondInstallOfOneCopyIsRefused) {
  HANDLE file = CreateFileW(L"C:\\NotAFolder", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
  struct Row {
    const wchar_t* folder;
    bool dumper;
    DWORD code;
    const char* line;
  } rows[] = {
      {L"C:\\NotAFolder", false, 3, "Dump path 'C:\\NotAFolder' does not exist. Directory should be already created."},
      {L"C:\\Dumps", false, 1, "CrashGuard initialized successfully, only internal dumping available"},
      {L"C:\\Dumps", true, 0, "CrashGuard initialized successfully, external dumping enabled"},
  };
  for (const Row& row : rows) {
    SetEnvironmentVariableW(OwnershipVariableName().c_str(), nullptr);
    log::testing::calls().clear();
    if (row.dumper) Dumper(true, 0);
    CrashGuardModule module;
    module.DisableSettings();
    EXPECT_EQ(module.Install(row.folder, L"C:\\Tools", 0, 3), row.code) << platform::to_utf8(row.folder);
    EXPECT_EQ(Logged(row.line), 1) << row.line;
    EXPECT_TRUE(module.IsInstalled());
    EXPECT_EQ(module.Install(row.folder, 0, 3), 2u);
    module.Uninstall();
  }
  EXPECT_EQ(Logged("Crash handler installed multiple times from this binary, ignoring additional install request"), 1);
}

TEST_F(CrashGuard, TheWatcherExclusionsComeFromTheProductKeyOrTheDefault) {
  struct Row {
    const char* name;
    const wchar_t* stored;  // null: no value
    const wchar_t* module;
    bool excluded;
  } rows[] = {
      {"the default", nullptr, L"PYTHONW.EXE", true},
      {"the default, another program", nullptr, L"crash_peer.exe", false},
      {"listed, without case, empty items dropped", L";;Crash_Peer.EXE;;other.exe", L"crash_peer.exe", true},
      {"a part of a name", L"crash_peer;peer.exe", L"crash_peer.exe", false},
      {"a stored list replaces the default", L"other.exe;", L"python.exe", false},
  };
  const std::wstring key = ::ProductRegistrySubkey();
  for (const Row& row : rows) {
    log::testing::calls().clear();
    if (row.stored) {
      ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"CrashGuardProcessWatcherExclusions", REG_SZ,
                                row.stored, static_cast<DWORD>((std::wcslen(row.stored) + 1) * sizeof(wchar_t))),
                ERROR_SUCCESS);
    }
    EXPECT_EQ(ProcessWatcherExcluded(row.module), row.excluded) << row.name;
    EXPECT_EQ(Logged("Failed to read CrashGuardProcessWatcherExclusions from registry"), row.stored ? 0 : 1) << row.name;
  }
  // The module's install asks only when a watcher is wanted.
  log::testing::calls().clear();
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
  EXPECT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  EXPECT_EQ(Logged("Failed to read CrashGuardProcessWatcherExclusions from registry"), 0);
  module_->Uninstall();
  EXPECT_EQ(module_->Install(L"C:\\Dumps", CrashGuardInstallFlags::WatchResources, 3), 1u);
  EXPECT_EQ(Logged("Failed to read CrashGuardProcessWatcherExclusions from registry"), 1);
}

TEST_F(CrashGuard, TheFirstCopyOwnsTheProcessAndASecondCopyDumpsManuallyButLeavesTheHooks) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  wchar_t value[32] = {};
  ASSERT_GT(GetEnvironmentVariableW(OwnershipVariableName().c_str(), value, 32), 0u);
  EXPECT_EQ(std::wstring(value), OwnModuleText());

  // Another copy in the process: the variable already names an owner (a module at another address).
  SetEnvironmentVariableW(OwnershipVariableName().c_str(), L"12345");
  CrashGuardModule second;
  second.DisableSettings();
  EXPECT_EQ(second.Install(L"C:\\Dumps", 0x101, 3), 2u);
  EXPECT_EQ(Logged("Crash handler is already resident in this process. Enabling only manual dumping from this binary."), 1);
  EXPECT_EQ(second.WriteDump(nullptr, L"second.mdmp", nullptr, 0, false), 0u);
  EXPECT_TRUE(fs::exists(machine().host_c("Dumps/second.mdmp")));
  EXPECT_TRUE(second.Uninstall());
  EXPECT_EQ(Logged("Uninstall from module " + platform::to_utf8(OwnModuleText()) +
                   " ignored since CrashHandler was installed by module 12345"),
            1);
  GetEnvironmentVariableW(OwnershipVariableName().c_str(), value, 32);
  EXPECT_EQ(std::wstring(value), L"12345");
}

TEST_F(CrashGuard, AManualDumpCarriesItsCommentReachesTheCallbackAndOnlySystemAndAdministratorsMayOpenIt) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  int created = 0;
  std::unique_ptr<CrashGuardCallback> connection = module_->ConnectDumpCreated([&created] { ++created; });
  EXPECT_EQ(module_->WriteDump(nullptr, nullptr, L"said \"why\"", 0, false), 0u);
  EXPECT_EQ(created, 1);
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(dumps[0].filename().string().starts_with("unp"));
  EXPECT_TRUE(dumps[0].filename().string().ends_with("i-manual.mdmp"));
  testing::minidump_reader dump(dumps[0]);
  ASSERT_TRUE(dump.valid());
  const std::u16string comment = dump.comment().value_or(u"");
  EXPECT_TRUE(comment.starts_with(u"Dumped by CrashHandler\r\nCause: Manual dump - said 'why'\r\nProgram version"))
      << platform::to_utf8(std::wstring(comment.begin(), comment.end()));
  const std::wstring path = L"C:\\Dumps\\" + dumps[0].filename().wstring();
  EXPECT_EQ(testing::FileDaclBytes(path.c_str()), testing::SddlDaclBytes(L"D:P(A;;FA;;;SY)(A;;FA;;;BA)"));
  connection.reset();
  EXPECT_EQ(module_->WriteDump(nullptr, L"after.mdmp", nullptr, 0, false), 0u);
  EXPECT_EQ(created, 1);
}

TEST_F(CrashGuard, CountedRequestsStopAtTheLimitUncountedOnesAndTheSameContextTwiceDoNot) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  CrashHandler& handler = module_->handler();
  EXCEPTION_RECORD record{};
  record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
  CONTEXT contexts[4] = {};
  for (int i = 0; i < 4; ++i) contexts[i].Rip = 0x1000 + i;
  for (int i = 0; i < 3; ++i) {
    EXCEPTION_POINTERS p{&record, &contexts[i]};
    EXPECT_EQ(handler.DumpRequest(&p, true, L"Cause: test", 0, 0), 0u) << i;
  }
  EXCEPTION_POINTERS fourth{&record, &contexts[3]};
  EXPECT_EQ(handler.DumpRequest(&fourth, true, L"Cause: test", 0, 0), 8u);
  EXPECT_EQ(Logged("CrashHandler dump limit reached."), 1);
  EXPECT_EQ(handler.DumpRequest(&fourth, true, L"Cause: test", DumpRequestFlags::Uncounted, 0), 0u);
  EXPECT_EQ(Dumps().size(), 4u);
  EXPECT_EQ(Logged("Minidump created successfully. Exception code is: c0000005"), 4);

  CrashGuardModule unlimited;
  SetEnvironmentVariableW(OwnershipVariableName().c_str(), nullptr);
  unlimited.DisableSettings();
  ASSERT_EQ(unlimited.Install(L"C:\\Dumps2", 0, 0), 3u);
  CreateDirectoryW(L"C:\\Dumps2", nullptr);
  CrashGuardModule again;
  again.DisableSettings();
  SetEnvironmentVariableW(OwnershipVariableName().c_str(), nullptr);
  ASSERT_EQ(again.Install(L"C:\\Dumps2", 0, -1), 1u);
  EXCEPTION_POINTERS same{&record, &contexts[0]};
  EXPECT_EQ(again.handler().DumpRequest(&same, true, nullptr, 0, 0), 0u);
  EXPECT_EQ(again.handler().DumpRequest(&same, true, nullptr, 0, 0), 8u);
  EXPECT_EQ(Logged("Exception was already dumped, ignoring..."), 1);
  for (int i = 1; i < 4; ++i) {
    EXCEPTION_POINTERS p{&record, &contexts[i]};
    EXPECT_EQ(again.handler().DumpRequest(&p, true, nullptr, 0, 0), 0u) << "no limit " << i;
  }
}

TEST_F(CrashGuard, ALongCauseIsCutAndTheVersionLineFollowsAndAMissingFolderIsMadeWithItsParents) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  module_->SetDumpFolder(L"C:\\Deep\\Er\\Dumps");
  const std::wstring cause(7000, L'x');
  EXPECT_EQ(module_->handler().InProcessDump(nullptr, nullptr, cause.c_str(), DumpRequestFlags::Manual, 0), 0u);
  const auto dumps = Dumps("Deep/Er/Dumps");
  ASSERT_EQ(dumps.size(), 1u);
  const std::u16string comment = testing::minidump_reader(dumps[0]).comment().value_or(u"");
  const std::u16string head = u"Dumped by CrashHandler\r\n";
  ASSERT_GT(comment.size(), head.size() + kCauseCharacters);
  EXPECT_EQ(comment.find_first_not_of(u'x', head.size()), head.size() + kCauseCharacters);
  EXPECT_EQ(comment.substr(head.size() + kCauseCharacters, 17), u"\r\nProgram version");
}

class RefusingCrashGuard : public CrashGuard {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    for (int type : {0x41966, 0x41964}) p.document["faults"]["minidump_refused"].append(type);
    return p;
  }
};

TEST_F(RefusingCrashGuard, AFullMemoryLevelFallsBackToSmallerTypesAndEveryTypeRefusedLeavesNoFile) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  EXPECT_EQ(DumpLevel(DumpRequestFlags::FullMemory), 0x17u);
  EXPECT_EQ(module_->handler().InProcessDump(nullptr, nullptr, nullptr,
                                             DumpRequestFlags::Manual | DumpRequestFlags::FullMemory, 0),
            0u);
  EXPECT_EQ(Logged("Dumped in-process on attempts 3 with flags 41800"), 1);
  EXPECT_EQ(InProcessDumpTypes(0x17), (std::vector<std::uint32_t>{0x41966, 0x41964, 0x41800, 0}));
  // Without full memory the first mask changes nothing and is skipped.
  EXPECT_EQ(InProcessDumpTypes(0x15), (std::vector<std::uint32_t>{0x41964, 0x41800, 0}));
}

class RefusingEveryType : public CrashGuard {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    for (int type : {0x41964, 0x41800, 0}) p.document["faults"]["minidump_refused"].append(type);
    return p;
  }
};

TEST_F(RefusingEveryType, EveryTypeRefusedGivesSixAndNoFile) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  EXPECT_EQ(module_->WriteDump(nullptr, nullptr, nullptr, 0, false), 6u);
  EXPECT_TRUE(Dumps().empty());
}

TEST_F(CrashGuard, TheSignedToolDumpsFromOutsideWithItsCommandLineAndItsExitCodesDecideTheRetry) {
  struct Row {
    int exit_code;
    DWORD result;
    std::size_t in_process_dumps;
  } rows[] = {{0, 0, 0}, {8, 8, 0}, {5, 0, 1}};
  for (const Row& row : rows) {
    SetEnvironmentVariableW(OwnershipVariableName().c_str(), nullptr);
    fs::remove_all(machine().host_c("Dumps"));
    fs::create_directories(machine().host_c("Dumps"));
    fs::remove(machine().host_c("Tools/dumvor.runs"));
    log::testing::calls().clear();
    Dumper(true, row.exit_code);
    CrashGuardModule module;
    module.DisableSettings();
    module.SetFullDumpFraction(0);
    ASSERT_EQ(module.Install(L"C:\\Dumps", L"C:\\Tools\\Dumvor.exe", 0, 3), 0u);
    module.SetFullDumpFraction(0);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{&record, &context};
    // A cause with quotes and a trailing backslash stays one argument.
    EXPECT_EQ(module.handler().DumpRequest(&pointers, true, L"Cause: \"quoted\" C:\\dir\\", 0, 0), row.result)
        << row.exit_code;
    const auto runs = DumperRuns();
    ASSERT_EQ(runs.size(), 1u) << row.exit_code;
    const std::vector<std::string>& a = runs[0];
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(a[0], "--pid");
    EXPECT_EQ(a[1], std::to_string(GetCurrentProcessId()));
    EXPECT_EQ(a[2], "--exception_ptr");
    EXPECT_NE(std::stoull(a[3], nullptr, 16), 0u);
    EXPECT_EQ(a[4], "--thread_id");
    EXPECT_EQ(a[5], std::to_string(GetCurrentThreadId()));
    EXPECT_EQ(a[6], "--dump_level");
    EXPECT_EQ(a[7], "21");
    EXPECT_EQ(a[8], "--dump_file");
    EXPECT_TRUE(a[9].starts_with("C:\\Dumps\\unp") && a[9].ends_with("i-unhandled.mdmp")) << a[9];
    EXPECT_EQ(a[10], "--comment");
    EXPECT_TRUE(a[11].starts_with("Cause: 'quoted' C:\\dir\\<CR><LF>Program version")) << a[11];
    EXPECT_EQ(a[12], "--min_interval");
    EXPECT_EQ(a[13], "60");
    std::size_t dumps = Dumps().size();
    EXPECT_EQ(dumps, row.exit_code == 0 ? 1u : row.in_process_dumps) << row.exit_code;
    if (row.exit_code == 5) {
      EXPECT_EQ(Logged("Minidump generation via Dumvor failed with error 5, retried in-process."), 1);
    }
  }
}

TEST_F(CrashGuard, AnUnsignedToolIsNeverStartedAndTheDumpIsWrittenInProcess) {
  Dumper(false, 0);
  ASSERT_EQ(module_->Install(L"C:\\Dumps", L"C:\\Tools", 0, 3), 0u);
  EXPECT_EQ(module_->handler().DumpRequest(nullptr, true, L"Cause: x", DumpRequestFlags::Uncounted, 0), 0u);
  EXPECT_TRUE(DumperRuns().empty());
  EXPECT_TRUE(LoggedStart("Process dumper 'C:\\Tools\\Dumvor.exe' is missing or not validly signed"));
  EXPECT_EQ(Logged("Minidump generation via Dumvor failed with error 7, retried in-process."), 1);
  EXPECT_EQ(Dumps().size(), 1u);
}

TEST_F(CrashGuard, NoToolPathGivesFourAndTheInProcessDump) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  module_->handler().SetProcessDumperPath(L"");
  EXPECT_EQ(module_->WriteDumpWithDumper(nullptr, nullptr, nullptr, nullptr, 0, false), 4u);
  EXPECT_EQ(Logged("Process dumper path was not set"), 1);
  EXPECT_EQ(module_->handler().DumpRequest(nullptr, true, nullptr, 0, 0), 0u);
  EXPECT_EQ(Logged("Minidump generation via Dumvor failed with error 4, retried in-process."), 1);
}

TEST_F(CrashGuard, AKernelDumpFailsWithoutAKernelAndAnExistingOneIsEnoughWithoutTheEveryTimeFlag) {
  ASSERT_EQ(module_->Install(L"C:\\Dumps", 0, 3), 1u);
  EXPECT_EQ(module_->WriteKernelDump(nullptr, true), 6u);
  EXPECT_TRUE(Dumps().empty());
  std::ofstream(machine().host_c("Dumps/unp1x-kernel-manual.dmp")) << "earlier";
  EXPECT_EQ(module_->WriteKernelDump(nullptr, false), 0u);
  EXPECT_EQ(Dumps().size(), 1u);
}

TEST_F(CrashGuard, NotInstalledDumpsAreRefused) {
  EXPECT_EQ(module_->handler().DumpRequest(nullptr, true, nullptr, 0, 0), 2u);
  EXPECT_EQ(Logged("CrashHandler not installed."), 1);
}

}  // namespace
}  // namespace plx::crashguard
