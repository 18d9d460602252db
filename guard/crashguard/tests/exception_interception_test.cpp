// The crash guard in the exception path: which first-chance exceptions are dumped and how, the harmless ones,
// the vectored handler and the unhandled-exception filter of this copy's module, on a fresh machine each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <typeinfo>

#include <fmt/format.h>

#include "base/log/tests/recording_logger.h"
#include "guard/crashguard/tests/holder_test.h"
#include "guard/crashguard/tests/logged_lines.h"
#include "guard/crashguard/dumps/dump_forms.h"
#include "guard/crashguard/hooks/entry_patch.h"
#include "guard/crashguard/dumps/exception_classification.h"
#include "guard/crashguard/hooks/global_exception_handler.h"
#include "guard/crashguard/global_module_holder.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/suite_drivers.h"
#include "guard/drivers/tests/bridge_fixture.h"
#include "tests/support/minidump_reader.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::crashguard {
namespace {

namespace fs = std::filesystem;

struct Raised {
  EXCEPTION_RECORD record{};
  CONTEXT context{};
  EXCEPTION_POINTERS pointers{&record, &context};
  Raised(DWORD code, std::initializer_list<ULONG_PTR> parameters) {
    record.ExceptionCode = code;
    for (ULONG_PTR p : parameters) record.ExceptionInformation[record.NumberParameters++] = p;
  }
};

TEST(FirstChanceClassification, DiagnosticReportsThrownBadAllocAndOthers) {
  const std::string message = "the reason";
  std::bad_alloc thrown;
  std::runtime_error other("x");
  struct Row {
    const char* name;
    DWORD code;
    std::vector<ULONG_PTR> parameters;
    bool dump_bad_alloc;
    bool dump;
    std::uint32_t flags;
    std::string text;
  } rows[] = {
      {"kind 1", 0xCEDE0001, {}, false, true, DumpRequestFlags::LevelBase20, ""},
      {"kind 2", 0xCEDE0002, {}, false, true, DumpRequestFlags::LevelBase10, ""},
      {"kind 4 uncounted with a message", 0xCEDE0904,
       {message.size(), reinterpret_cast<ULONG_PTR>(message.data())}, false, true,
       DumpRequestFlags::FullMemory | DumpRequestFlags::Manual | DumpRequestFlags::Uncounted, "\nReason: the reason"},
      {"an unreadable message", 0xCEDE0104, {10, 0x10}, false, true,
       DumpRequestFlags::FullMemory | DumpRequestFlags::Manual, ""},
      {"a thrown value", 0xCEDE0201, {0, 0, 0, 1}, false, true, DumpRequestFlags::LevelBase20,
       "\nDump contains a C++ exception, its pointer is stored as Parameter[3] of the exception record. Use .ecxr "
       "to see the line of exception instantiation."},
      {"kind 3", 0xCEDE0003, {}, false, false, 0, ""},
      {"bad_alloc asked for", kCppExceptionCode,
       {kCppExceptionMagic, reinterpret_cast<ULONG_PTR>(&thrown), reinterpret_cast<ULONG_PTR>(&typeid(std::bad_alloc))},
       true, true, 0, ""},
      {"bad_alloc not asked for", kCppExceptionCode,
       {kCppExceptionMagic, reinterpret_cast<ULONG_PTR>(&thrown), reinterpret_cast<ULONG_PTR>(&typeid(std::bad_alloc))},
       false, false, 0, ""},
      {"another throw", kCppExceptionCode,
       {kCppExceptionMagic, reinterpret_cast<ULONG_PTR>(&other), reinterpret_cast<ULONG_PTR>(&typeid(std::runtime_error))},
       true, false, 0, ""},
      {"an access violation", EXCEPTION_ACCESS_VIOLATION, {1, 0}, true, false, 0, ""},
  };
  for (const Row& row : rows) {
    Raised raised(row.code, {});
    for (ULONG_PTR p : row.parameters) raised.record.ExceptionInformation[raised.record.NumberParameters++] = p;
    const Classification c = ClassifyFirstChance(&raised.pointers, row.dump_bad_alloc, false);
    EXPECT_EQ(c.dump, row.dump) << row.name;
    EXPECT_EQ(c.flags, row.flags) << row.name;
    EXPECT_EQ(c.text, row.text) << row.name;
    EXPECT_EQ(c.pointers, &raised.pointers) << row.name;
  }
  // An attached debugger handles the reports itself.
  Raised report(0xCEDE0001, {});
  EXPECT_FALSE(ClassifyFirstChance(&report.pointers, false, true).dump);
}

TEST(FirstChanceClassification, AnEarlierExceptionTakesTheReportsParametersAndIsTheOneDumped) {
  Raised earlier(EXCEPTION_ACCESS_VIOLATION, {1, 0});
  Raised report(0xCEDE0401, {7, 8, reinterpret_cast<ULONG_PTR>(&earlier.pointers)});
  const Classification c = ClassifyFirstChance(&report.pointers, false, false);
  ASSERT_TRUE(c.dump);
  EXPECT_EQ(c.pointers, &earlier.pointers);
  EXPECT_EQ(earlier.record.ExceptionCode, EXCEPTION_ACCESS_VIOLATION);
  ASSERT_EQ(earlier.record.NumberParameters, 3u);
  EXPECT_EQ(earlier.record.ExceptionInformation[0], 7u);
  EXPECT_EQ(earlier.record.ExceptionInformation[1], 8u);
}

class Interception : public HolderTest<testing::machine_test> {
 protected:
  std::vector<fs::path> Dumps() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(machine().host_c("Dumps"))) out.push_back(e.path());
    return out;
  }
};

TEST_F(Interception, AnUncountedDiagnosticReportIsDumpedWithFullMemoryAndItsReason) {
  ASSERT_EQ(module().Install(L"C:\\Dumps", CrashGuardInstallFlags::VectoredHandler, 1), 1u);
  const std::string message = "something odd";
  const ULONG_PTR parameters[] = {message.size(), reinterpret_cast<ULONG_PTR>(message.data())};
  for (int i = 0; i < 2; ++i) {
    // Continued by the frame's filter after the vectored handlers ran.
    platform::raise_in_frame(0xCEDE0904, 0, 2, parameters,
                             [](EXCEPTION_POINTERS*, void*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; }, nullptr);
  }
  // Uncounted: a limit of one dump does not stop the second.
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 2u);
  testing::minidump_reader dump(dumps[0]);
  EXPECT_EQ(dump.flags() & MiniDumpWithFullMemory, MiniDumpWithFullMemory);
  const std::u16string comment = dump.comment().value_or(u"");
  EXPECT_NE(comment.find(u"Cause: VectoredExceptionHandler\nReason: something odd"), std::u16string::npos);
  ASSERT_TRUE(dump.exception_stream());
  EXPECT_EQ(dump.exception_stream()->code, 0xCEDE0904u);
  EXPECT_TRUE(dumps[0].filename().string().ends_with("i-manual.mdmp"));
}

TEST_F(Interception, TheFilterDumpsTheFirstCrashOnceAndASecondInstallKeepsTheFirstFilter) {
  ASSERT_EQ(module().Install(L"C:\\Dumps", CrashGuardInstallFlags::UnhandledFilter, 3), 1u);
  GlobalExceptionHandler second;
  EXPECT_TRUE(second.Install(CrashGuardInstallFlags::UnhandledFilter));
  EXPECT_FALSE(second.Install(CrashGuardInstallFlags::UnhandledFilter));
  EXPECT_EQ(Logged("Call to InstallGlobalHandler while being already installed."), 1);
  EXPECT_EQ(Logged("Failed to install global crashhandler."), 1);
  second.Uninstall();
  // kernel32's entry is a stub while the module is installed: nobody replaces its filter.
  EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), nullptr);

  Raised crash(EXCEPTION_ACCESS_VIOLATION, {1, 0});
  crash.context.Rip = 0x1234;
  EXPECT_EQ(UnhandledExceptionFilter(&crash.pointers), EXCEPTION_CONTINUE_SEARCH);
  Raised again(EXCEPTION_ACCESS_VIOLATION, {0, 0x10});
  EXPECT_EQ(UnhandledExceptionFilter(&again.pointers), EXCEPTION_CONTINUE_SEARCH);
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(dumps[0].filename().string().ends_with("i-unhandled.mdmp"));
  const auto e = testing::minidump_reader(dumps[0]).exception_stream();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(e->parameters, (std::vector<std::uint64_t>{1, 0}));
  EXPECT_EQ(e->thread_id, GetCurrentThreadId());
  EXPECT_EQ(Logged("Minidump created successfully. Exception code is: c0000005"), 1);
  EXPECT_TRUE(module().handler().crashed());
}

TEST_F(Interception, KnownHarmlessExceptionsContinueAfterTheirWarnings) {
  ASSERT_EQ(module().Install(L"C:\\Dumps", CrashGuardInstallFlags::UnhandledFilter, 3), 1u);
  Raised impersonating(0xC0000710, {});
  Raised thread_pool(0xC000070A, {});
  EXPECT_EQ(CrashGuardUnhandledFilter(&impersonating.pointers), EXCEPTION_CONTINUE_EXECUTION);
  EXPECT_EQ(CrashGuardUnhandledFilter(&thread_pool.pointers), EXCEPTION_CONTINUE_EXECUTION);
  EXPECT_EQ(Logged("Warning: STATUS_CALLBACK_RETURNED_WHILE_IMPERSONATING exception was dispatched."), 1);
  EXPECT_EQ(Logged("Warning: STATUS_THREADPOOL_HANDLE_EXCEPTION exception was dispatched."), 1);
  EXPECT_TRUE(Dumps().empty());
  EXPECT_FALSE(module().handler().crashed());
}

TEST_F(Interception, UninstallRemovesTheHooksAndRestoresTheErrorMode) {
  auto* entry = static_cast<unsigned char*>(LocateEntry(L"kernel32.dll", "SetUnhandledExceptionFilter"));
  ASSERT_NE(entry, nullptr);
  unsigned char before[8];
  std::memcpy(before, entry, sizeof before);
  SetErrorMode(0x4);
  ASSERT_EQ(module().Install(L"C:\\Dumps", 0x301, 3), 1u);
  EXPECT_EQ(SetErrorMode(0x8003), 0x8003u);
  const auto other = [](EXCEPTION_POINTERS*) -> LONG { return EXCEPTION_EXECUTE_HANDLER; };
  EXPECT_EQ(SetUnhandledExceptionFilter(other), nullptr);
  Raised harmless(0xC000070A, {});
  EXPECT_EQ(UnhandledExceptionFilter(&harmless.pointers), EXCEPTION_CONTINUE_EXECUTION) << "still the crash guard's";
#if defined(__x86_64__)
  EXPECT_NE(std::memcmp(entry, before, sizeof before), 0);
#endif
  EXPECT_TRUE(module().Uninstall());
  EXPECT_EQ(std::memcmp(entry, before, sizeof before), 0);
  EXPECT_EQ(SetErrorMode(0), 0x4u);
  EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), nullptr);
  EXPECT_EQ(Logged("CrashGuard uninstalled successfully"), 1);
}


// A crash dump tells the self-protection driver, through the driver bridge, when its service runs.
class CrashNotice : public HolderTest<driver_bridge::testing::BridgeTest> {
 protected:
  void SetUp() override {
    HolderTest::SetUp();
    driver_ = testing::install_self_protection_devices();
  }
  // Crashes through the filter; how often the crash-notified signal came.
  int Crash() {
    int notified = 0;
    const auto connection = module().ConnectCrashNotified([&notified] { ++notified; });
    EXPECT_EQ(module().Install(L"C:\\Dumps", CrashGuardInstallFlags::UnhandledFilter, 3), 1u);
    Raised crash(EXCEPTION_ACCESS_VIOLATION, {1, 0});
    EXPECT_EQ(UnhandledExceptionFilter(&crash.pointers), EXCEPTION_CONTINUE_SEARCH);
    return notified;
  }
  std::vector<platform::scripted_device::call> Notices() const {
    std::vector<platform::scripted_device::call> out;
    for (const auto& call : driver_.public_device->calls()) {
      if (call.code == 0xB2D601B0) out.push_back(call);
    }
    return out;
  }
  std::string NoticeLine(const char* form) const {
    return fmt::format(fmt::runtime(form), GetCurrentProcessId());
  }
  testing::self_protection_driver driver_;
};

TEST_F(CrashNotice, WithTheDriverRunningTheCrashedProcessIsNamedToIt) {
  set_driver_service(L"plxSP", testing::driver_state::running);
  EXPECT_EQ(Crash(), 1);
  EXPECT_EQ(Logged(NoticeLine("Going to notify self-defense about crash of process {}")), 1);
  const auto notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  ASSERT_EQ(notices[0].input.size(), 4u);
  DWORD id = 0;
  std::memcpy(&id, notices[0].input.data(), sizeof id);
  EXPECT_EQ(id, GetCurrentProcessId());
}

TEST_F(CrashNotice, WithoutTheDriverTheNoticeIsSkippedAndTheSignalStillComes) {
  set_driver_service(L"plxSP", testing::driver_state::missing);
  EXPECT_EQ(Crash(), 1);
  EXPECT_EQ(Logged(NoticeLine("Skipped sending notification to self-defense about crash of process {} - "
                              "SelfProtection driver is not loaded.")),
            1);
  EXPECT_TRUE(Notices().empty());
}

class RealCrash : public testing::machine_test {
 protected:
  void SetUp() override {
    testing::machine_test::SetUp();
    testing::install_peer(machine().host_c("Test/crash_peer.exe"), "crash_peer");
    CreateDirectoryW(L"C:\\Dumps", nullptr);
  }
  DWORD Run(const std::wstring& arguments) {
    std::wstring line = L"C:\\Test\\crash_peer.exe C:\\Dumps " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
  }
  std::vector<fs::path> Dumps() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(machine().host_c("Dumps"))) {
      if (e.path().extension() == ".mdmp") out.push_back(e.path());
    }
    return out;
  }
  std::string Marker() const {
    std::ifstream in(machine().host_c("Dumps/marker.txt"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(RealCrash, AWriteToAddressZeroEndsWithItsCodeAfterOneDumpAndTheCallback) {
  EXPECT_EQ(Run(L"3FF 3 write0"), EXCEPTION_ACCESS_VIOLATION);
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(dumps[0].filename().string().starts_with("unp"));
  EXPECT_TRUE(dumps[0].filename().string().ends_with("i-unhandled.mdmp"));
  testing::minidump_reader dump(dumps[0]);
  const auto e = dump.exception_stream();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(e->parameters, (std::vector<std::uint64_t>{1, 0}));
  EXPECT_NE(e->thread_id, 0u);
  const std::u16string comment = dump.comment().value_or(u"");
  EXPECT_TRUE(comment.starts_with(u"Dumped by CrashHandler\r\n")) << platform::to_utf8(std::wstring(comment.begin(), comment.end()));
  EXPECT_NE(comment.find(u"\r\nProgram version"), std::u16string::npos);
  EXPECT_EQ(Marker(), "dump created\n");
}

TEST_F(RealCrash, TwoThreadsFaultingTogetherGiveOneDump) {
  EXPECT_EQ(Run(L"3FF 3 twothreads"), EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(Dumps().size(), 1u);
  EXPECT_EQ(Marker(), "dump created\n");
}

TEST_F(RealCrash, AnUncaughtCppExceptionEndsWithItsCodeAfterOneDump) {
  EXPECT_EQ(Run(L"3FF 3 uncaught"), kCppExceptionCode);
  const auto dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(dumps[0].filename().string().ends_with("i-unhandled.mdmp"));
  const auto e = testing::minidump_reader(dumps[0]).exception_stream();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code, kCppExceptionCode);
  ASSERT_EQ(e->parameters.size(), 3u);
  EXPECT_EQ(e->parameters[0], kCppExceptionMagic);
  EXPECT_EQ(Marker(), "dump created\n");
}

TEST_F(RealCrash, ASecondCopyInALibraryDumpsManuallyAndLeavesTheFirstCopysHooks) {
  testing::install_file(machine(), PLX_TEST_SECOND_COPY_MODULE, "Test/second_copy.dll");
  EXPECT_EQ(Run(L"3FF 3 secondcopy C:\\Test\\second_copy.dll"), EXCEPTION_ACCESS_VIOLATION);
  std::vector<std::string> names;
  for (const auto& dump : Dumps()) {
    const std::string name = dump.filename().string();
    names.push_back(name.substr(name.find('-')));
    if (names.back() != "-manual.mdmp") continue;
    const std::u16string comment = testing::minidump_reader(dump).comment().value_or(u"");
    EXPECT_NE(comment.find(u"Cause: Manual dump - second copy"), std::u16string::npos);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"-manual.mdmp", "-unhandled.mdmp"}));
  // Only the first copy's callback is connected: its crash dump, not the second copy's manual one.
  EXPECT_EQ(Marker(), "dump created\n");
}

TEST_F(RealCrash, OnlyThrownBadAllocIsDumpedFirstChanceAndOnlyWhenAsked) {
  struct Row {
    const wchar_t* arguments;
    std::size_t dumps;
  } rows[] = {{L"7FF 3 throws", 1}, {L"3FF 3 throws", 0}};
  for (const Row& row : rows) {
    for (const auto& dump : Dumps()) fs::remove(dump);
    // The catches still work under the first chances.
    EXPECT_EQ(Run(row.arguments), 0u) << platform::to_utf8(row.arguments);
    const auto dumps = Dumps();
    ASSERT_EQ(dumps.size(), row.dumps) << platform::to_utf8(row.arguments);
    if (dumps.empty()) continue;
    const auto e = testing::minidump_reader(dumps[0]).exception_stream();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, kCppExceptionCode);
    ASSERT_EQ(e->parameters.size(), 3u);
    EXPECT_EQ(e->parameters[0], kCppExceptionMagic);
    EXPECT_NE(e->parameters[1], 0u);
  }
}

}  // namespace
}  // namespace plx::crashguard
