#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/encoding/base64.h"
#include "base/environment/environment.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "engine/operations/tests/file_age.h"
#include "engine/operations/tests/product_run_fixture.h"
#include "platform/windows.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/host_files.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using testing::kProgramFolder;

constexpr std::int64_t kDay = 86400;

class TempFiles : public testing::OperationsRun<> {
 protected:
  std::wstring Program(const std::wstring& relative) { return std::wstring(kProgramFolder) + L"\\" + relative; }
  // A file below the program folder last written `age` seconds ago.
  void File(const std::wstring& relative, std::int64_t age) {
    const std::wstring path = Program(relative);
    files::set_file_content(path, "t", 1, files::content_create_always);
    testing::SetWriteAge(path, age);
  }
  // The files of the usual leftovers; "pending.tmp" is what a pending rename will still move into place.
  void Leftovers() {
    File(L"old.tmp", 8 * kDay);
    File(L"sub\\fresh.tmp", 60);
    File(L"week.tmp", 7 * kDay - 600);
    File(L"upper.TMP", 30 * kDay);
    File(L"longer.tmpx", 30 * kDay);
    File(L"pending.tmp", 30 * kDay);
    ASSERT_TRUE(MoveFileExW(Program(L"pending.tmp").c_str(), Program(L"main.dll").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
  }
  std::vector<std::wstring> Remaining() {
    std::vector<std::wstring> kept;
    for (const wchar_t* name : {L"old.tmp", L"sub\\fresh.tmp", L"week.tmp", L"upper.TMP", L"longer.tmpx",
                                L"pending.tmp"}) {
      if (files::file_exists(Program(name))) kept.push_back(name);
    }
    return kept;
  }
};

TEST_F(TempFiles, OnlyLowerCaseTmpFilesNoPendingRenameNeedsAreDeleted) {
  ASSERT_NO_FATAL_FAILURE(Leftovers());
  process().DeleteOldTempFiles(false);
  EXPECT_EQ(Remaining(), (std::vector<std::wstring>{L"upper.TMP", L"longer.tmpx", L"pending.tmp"}));
  EXPECT_EQ(Logged(platform::to_utf8(L"DeleteOldTempFiles: Old tmp file '" + Program(L"old.tmp") + L"' was deleted"),
                   log::level::warning),
            1u);
}

TEST_F(TempFiles, TheRestrictedModeKeepsAWeekOfThem) {
  ASSERT_NO_FATAL_FAILURE(Leftovers());
  process().DeleteOldTempFiles(true);
  EXPECT_EQ(Remaining(), (std::vector<std::wstring>{L"sub\\fresh.tmp", L"week.tmp", L"upper.TMP", L"longer.tmpx",
                                                   L"pending.tmp"}));
}

TEST_F(TempFiles, TheConfigurationCanSwitchTheCleanUpOff) {
  ASSERT_NO_FATAL_FAILURE(Leftovers());
  write_host(setup_host() / "config.def", "[Mervik]\r\nDeleteOldTmpFiles=0\r\n");
  log::testing::calls().clear();
  process().DeleteOldTempFiles(false);
  EXPECT_EQ(Remaining().size(), 6u);
  EXPECT_TRUE(log::testing::calls_snapshot().empty());
}

TEST(ParentSystemProcess, NamesAreLowerCasedAndMatchedWhole) {
  const struct {
    std::wstring name;
    std::wstring lowered;
    bool system;
  } cases[] = {
      {L"Explorer.EXE", L"explorer.exe", true}, {L"chrome.exe", L"chrome.exe", true},
      {L"Salamand.exe", L"salamand.exe", true}, {L"chrome.exe.bak", L"chrome.exe.bak", false},
      {L"setup.exe", L"setup.exe", false},      {L"", L"", false},
  };
  for (const auto& c : cases) {
    std::wstring name = c.name;
    EXPECT_EQ(MervikProcess::IsParentSystemProcess(name), c.system) << platform::to_utf8(c.name);
    EXPECT_EQ(name, c.lowered);
  }
}

class LauncherChain : public testing::OperationsRun<> {
 protected:
  // A stub of the chain at `host`, signed with the product's test keys when asked.
  void Stub(const std::string& host, bool signed_file) {
    const std::filesystem::path path = machine().host_c(host);
    std::filesystem::create_directories(path.parent_path());
    if (!signed_file) return plx::testing::install_peer(path, "chain_stub");
    std::vector<std::uint8_t> bytes = sign::read_all(plx::testing::peer_program("chain_stub").string());
    sign::sign_request request;
    request.kinds = {5};
    sign::sign_bytes(bytes, request);
    sign::write_all(path.string(), bytes);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    // The copy finds the platform library beside itself, as the built peer does.
    const std::filesystem::path library = std::filesystem::canonical(plx::testing::peer_program("chain_stub"))
                                              .parent_path() / "../../bin/libplx_platform.so";
    std::filesystem::create_symlink(std::filesystem::canonical(library), path.parent_path() / "libplx_platform.so");
  }
};

TEST_F(LauncherChain, TheFirstUnsignedAncestorOutsideTheSystemListIsTheLauncher) {
  Stub("Vendor/launcher.exe", false);
  Stub("Browser/Chrome.exe", false);
  Stub("Dl/stub.exe", true);
  const std::filesystem::path engine = machine().host_c("Program Files/Dorad Software/Dorad/mervik.exe");
  plx::testing::install_peer(engine, "operations_launcher_peer");
  std::wstring command = L"C:\\Vendor\\launcher.exe C:\\Browser\\Chrome.exe C:\\Dl\\stub.exe \"" +
                      std::wstring(kProgramFolder) + L"\\mervik.exe\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_EQ(code, 0u);
  const std::vector<std::uint8_t> result = files::get_file_content(L"C:\\result.txt");
  const std::string text(result.begin(), result.end());
  const std::size_t line = text.find('\n');
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_EQ(text.substr(line + 1), "C:\\Vendor\\launcher.exe");
  const std::vector<std::uint8_t> tree = strings::Base64Decode(platform::from_utf8(text.substr(0, line)));
  const std::string chain(tree.begin(), tree.end());
  const std::size_t stub = chain.find(",C:\\Dl\\stub.exe;");
  const std::size_t browser = chain.find(",C:\\Browser\\Chrome.exe;");
  const std::size_t launcher = chain.find(",C:\\Vendor\\launcher.exe");
  EXPECT_TRUE(stub != std::string::npos && stub < browser && browser < launcher && launcher != std::string::npos)
      << chain;
}

}  // namespace
}  // namespace plx::mervik
