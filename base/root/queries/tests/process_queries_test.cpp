#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/root/queries/process_queries.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/base/wide.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::machine_profile;

constexpr const wchar_t* k_peer = L"C:\\Program Files\\Dorad Test\\peer.exe";

// The image path variable names the main program's path for as long as the object lives.
class image_path_override {
 public:
  explicit image_path_override(const std::wstring& path) {
    ::setenv("DORAD_IMAGE_PATH", plx::platform::to_utf8(path).c_str(), 1);
  }
  ~image_path_override() { ::unsetenv("DORAD_IMAGE_PATH"); }
  image_path_override(const image_path_override&) = delete;
  image_path_override& operator=(const image_path_override&) = delete;
};

class ModulePath : public plx::testing::machine_test {};

TEST_F(ModulePath, LongPathsComeBackComplete) {
  // Each folder name is 40 characters: the path passes 260 characters in the seventh.
  std::wstring windows = L"C:";
  std::string host = "";
  for (int i = 0; i < 7; ++i) {
    const std::string part = "folder_" + std::to_string(i) + std::string(32, 'x');
    windows += L"\\" + plx::platform::from_utf8(part);
    host += (host.empty() ? "" : "/") + part;
  }
  std::filesystem::create_directories(machine().host_c(host));
  std::ofstream(machine().host_c(host + "/Setup.exe")) << "image";
  windows += L"\\Setup.exe";
  ASSERT_GT(windows.size(), 260u);
  const image_path_override image(windows);

  std::wstring path;
  ASSERT_EQ(plx::root::GetModulePath(nullptr, path, false), ERROR_SUCCESS);
  EXPECT_EQ(path, windows);
  // The machine has no 8.3 names, and the long form does not fit the short buffer: the long form stays.
  ASSERT_EQ(plx::root::GetModulePath(nullptr, path, true), ERROR_SUCCESS);
  EXPECT_EQ(path, windows);
}

TEST_F(ModulePath, ExactlyTheFirstBufferAndTheShortFormCheck) {
  std::wstring windows = L"C:\\" + std::wstring(150, L'p') + L"\\" + std::wstring(102, L'q') + L".exe";
  ASSERT_EQ(windows.size(), 260u);
  {
    const image_path_override image(windows);
    std::wstring path;
    ASSERT_EQ(plx::root::GetModulePath(nullptr, path, false), ERROR_SUCCESS);
    EXPECT_EQ(path, windows);
    // With the short form the file must exist: the attribute query's error, for a path past MAX_PATH too.
    EXPECT_EQ(plx::root::GetModulePath(nullptr, path, true), ERROR_PATH_NOT_FOUND);
    std::filesystem::create_directories(machine().host_c(std::string(150, 'p')));
    EXPECT_EQ(plx::root::GetModulePath(nullptr, path, true), ERROR_FILE_NOT_FOUND);
    std::ofstream(machine().host_c(std::string(150, 'p') + "/" + std::string(102, 'q') + ".exe")) << "image";
    ASSERT_EQ(plx::root::GetModulePath(nullptr, path, true), ERROR_SUCCESS);
    EXPECT_EQ(path, windows);
  }
  std::filesystem::create_directories(machine().host_c("Program Files/Dorad"));
  std::ofstream(machine().host_c("Program Files/Dorad/Setup.exe")) << "image";
  const image_path_override image(L"C:\\Program Files\\Dorad\\Setup.exe");
  std::wstring path;
  ASSERT_EQ(plx::root::GetModulePath(nullptr, path, true), ERROR_SUCCESS);
  EXPECT_EQ(path, L"C:\\Program Files\\Dorad\\Setup.exe");

  ASSERT_EQ(plx::root::GetModulePath(GetModuleHandleW(L"kernel32.dll"), path, false), ERROR_SUCCESS);
  EXPECT_EQ(path, L"C:\\Windows\\System32\\kernel32.dll");
  EXPECT_EQ(plx::root::GetModulePath(reinterpret_cast<HMODULE>(0x1000), path, false), ERROR_MOD_NOT_FOUND);
}

struct arch_case {
  const char* label;
  const wchar_t* architecture;
  const wchar_t* process_architecture;
  DWORD major, minor, build;
};

const arch_case k_archs[] = {
    {"X64", L"x64", L"x64", 10, 0, 19045},
    {"X86OnX64", L"x64", L"x86", 10, 0, 19045},
    {"X86", L"x86", L"x86", 10, 0, 19045},
    {"X86OnArm64", L"arm64", L"x86", 10, 0, 22631},
    {"Win7X86OnX64", L"x64", L"x86", 6, 1, 7601},
    {"Win7X64", L"x64", L"x64", 6, 1, 7601},
};

class ProcessQueries : public plx::testing::machine_test, public ::testing::WithParamInterface<arch_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p = plx::testing::windows_version(GetParam().major, GetParam().minor, GetParam().build);
    p.architecture = GetParam().architecture;
    p.process_architecture = GetParam().process_architecture;
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Program Files/Dorad Test/peer.exe"));
  }
};

TEST_P(ProcessQueries, ImagePathAndParentOfAChild) {
  std::wstring line = L"\"" + std::wstring(k_peer) + L"\" wait";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));

  wchar_t* image = nullptr;
  ASSERT_EQ(plx::root::GetProcessImagePath(pi.dwProcessId, &image), ERROR_SUCCESS);
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image, k_peer);
  plx::root::FreeProcessImagePath(image);
  DWORD parent = 0;
  ASSERT_EQ(plx::root::GetParentProcessId(pi.dwProcessId, &parent), ERROR_SUCCESS);
  EXPECT_EQ(parent, GetCurrentProcessId());

  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // Gone: nothing to open any more.
  EXPECT_EQ(plx::root::GetProcessImagePath(pi.dwProcessId, &image), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(plx::root::GetParentProcessId(pi.dwProcessId, &parent), ERROR_INVALID_PARAMETER);
}

TEST_P(ProcessQueries, CommandLineOfAChildExactlyAsItWasStarted) {
  std::filesystem::create_directories(machine().host_c("p q"));
  plx::testing::install_peer(machine().host_c("p q/peer.exe"));
  std::wstring line = L"\"C:\\p q\\peer.exe\" /sfx:lite x  wait";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  wchar_t* text = nullptr;
  ASSERT_EQ(plx::root::GetProcessCommandLine(pi.dwProcessId, &text), ERROR_SUCCESS);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), line);
  plx::root::FreeProcessCommandLine(text);
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);

  EXPECT_EQ(plx::root::GetProcessCommandLine(GetCurrentProcessId(), nullptr), 160u);
  // The test runner was started from outside the machine; its parent is none of the machine's processes.
  DWORD parent = 0;
  plx::root::GetParentProcessId(GetCurrentProcessId(), &parent);
  EXPECT_NE(plx::root::GetProcessCommandLine(parent, &text), ERROR_SUCCESS);
  EXPECT_EQ(text, nullptr);
}

TEST_P(ProcessQueries, ImagePathOfThisProcess) {
  const image_path_override override_image(L"C:\\Program Files\\Dorad\\Setup.exe");
  wchar_t* image = nullptr;
  ASSERT_EQ(plx::root::GetProcessImagePath(GetCurrentProcessId(), &image), ERROR_SUCCESS);
  EXPECT_STREQ(image, L"C:\\Program Files\\Dorad\\Setup.exe");
  plx::root::FreeProcessImagePath(image);
  EXPECT_EQ(plx::root::GetProcessImagePath(GetCurrentProcessId(), nullptr), 160u);
  EXPECT_EQ(plx::root::GetParentProcessId(GetCurrentProcessId(), nullptr), 160u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, ProcessQueries, ::testing::ValuesIn(k_archs),
                         [](const auto& info) { return std::string(info.param.label); });

struct elevation_case {
  const char* label;
  bool admin, elevated, uac;
  DWORD major, minor;
  bool expected;
};

const elevation_case k_elevations[] = {
    {"ElevatedAdmin", true, true, true, 10, 0, true},
    {"FilteredAdmin", true, false, true, 10, 0, false},
    {"StandardUser", false, false, true, 10, 0, false},
    {"AdminWithoutUac", true, true, false, 10, 0, true},
    {"Win8ElevatedAdmin", true, true, true, 6, 2, true},
    {"Win8FilteredAdmin", true, false, true, 6, 2, false},
};

class ElevatedAdministrator : public plx::testing::machine_test,
                              public ::testing::WithParamInterface<elevation_case> {
 protected:
  machine_profile profile() const override {
    machine_profile p;
    p.user_is_admin = GetParam().admin;
    p.elevated = GetParam().elevated;
    p.uac_enabled = GetParam().uac;
    p.major_version = GetParam().major;
    p.minor_version = GetParam().minor;
    p.build_number = GetParam().major == 6 ? 9200 : 19045;
    return p;
  }
};

TEST_P(ElevatedAdministrator, FromTheToken) { EXPECT_EQ(plx::root::IsElevatedAdministrator(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Profiles, ElevatedAdministrator, ::testing::ValuesIn(k_elevations),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
