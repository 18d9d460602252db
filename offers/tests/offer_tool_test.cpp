// The offers against the offer tool stand-in (tests/support/peers/offer_tool.cpp), copied and signed onto
// the machine: the exact command lines, the exit codes kept whole, a tool that is missing, unsigned or
// altered, and the operations that start nothing.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "base/environment/os_version.h"
#include "base/files/directories/directories.h"
#include "base/files/operations/file_operations.h"
#include "base/files/paths/path_names.h"
#include "base/log/tests/recording_logger.h"
#include "offers/product_manager.h"
#include "packages/tests/test_files.h"
#include "platform/base/wide.h"
#include "platform/files/detail/paths.h"
#include "platform/machine/sessions/sessions.h"
#include "system/processes/processes.h"
#include "system/processes/security/tokens.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/file_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::offering {
namespace {

constexpr const wchar_t* kSetup = L"C:\\Setup";
constexpr const wchar_t* kTool = L"C:\\Setup\\Tools\\plxOfferTool.exe";

std::size_t Logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& call : log::testing::calls_snapshot()) {
    if (call.text.find(text) != std::string::npos || platform::to_utf8(call.wide).find(text) != std::string::npos) ++n;
  }
  return n;
}

std::filesystem::path Host(const std::wstring& windows) {
  platform::detail::host_path host;
  EXPECT_EQ(platform::detail::windows_to_host(windows, host), 0u);
  return host.path;
}

std::vector<std::uint8_t> PeerBytes() {
  std::ifstream in(plx::testing::peer_program("offer_tool"), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stand-in at `path`, signed as the engine's package files are unless told otherwise.
void InstallTool(const std::wstring& path, bool sign = true) {
  std::vector<std::uint8_t> bytes = PeerBytes();
  ASSERT_FALSE(bytes.empty());
  if (sign) {
    sign::sign_request request;
    request.kinds = {5};
    sign::sign_bytes(bytes, request);
  }
  ASSERT_TRUE(files::create_directories(files::get_parent_directory(path)));
  mervik::test::WriteFileBytes(path, bytes);
  std::filesystem::permissions(Host(path), std::filesystem::perms::owner_all);
}

std::wstring Stem(const std::wstring& tool) { return tool.substr(0, tool.size() - 4); }

void ScriptCodes(const std::wstring& tool, const std::string& lines) {
  std::ofstream(Host(Stem(tool) + L".codes")) << lines;
}

// The tool's runs: its command lines after its own quoted path, and their token's elevation types.
struct ToolRun {
  std::string arguments;
  int elevation = 0;
};
std::vector<ToolRun> Runs(const std::wstring& tool) {
  std::vector<ToolRun> runs;
  std::ifstream in(Host(Stem(tool) + L".log"));
  const std::string prefix = "\"" + platform::to_utf8(tool) + "\" ";
  for (std::string line; std::getline(in, line);) {
    Json::Value value;
    if (!Json::Reader().parse(line, value)) {
      ADD_FAILURE() << line;
      continue;
    }
    std::string command = value["command_line"].asString();
    if (command.rfind(prefix, 0) == 0) command = command.substr(prefix.size());
    runs.push_back({command, value["elevation"].asInt()});
  }
  return runs;
}

std::string LastArguments(const std::wstring& tool) {
  const std::vector<ToolRun> runs = Runs(tool);
  return runs.empty() ? std::string() : runs.back().arguments;
}

class OfferTool : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    log::testing::calls().clear();
    log::testing::process_logger()->threshold = log::level::debug;
    environment::detail::forget_version_record();
    ASSERT_TRUE(files::create_directories(L"C:\\Setup\\Tools"));
    manager_.tool_path = kTool;
    for (const std::int32_t id : {1, 3, 4}) ASSERT_TRUE(manager_.CreateProduct(id));
  }
  Product& product(std::int32_t id) { return *manager_.GetProduct(id); }

  ProductManager manager_;
  const OfferRunner runner_ = &RunPlain;
};

TEST_F(OfferTool, EachOperationGivesTheToolItsExactCommandLine) {
  InstallTool(kTool);
  struct Row {
    const char* name;
    std::int32_t id;
    std::int32_t state;
    const wchar_t* additional;
    bool config_beside;  // config.def beside the tool (else one folder up when `config_above`)
    bool config_above;
    std::function<bool(Product&, const OfferRunner&)> operation;
    std::string expected;
  };
  const auto check = [](Product& p, const OfferRunner& r) { return p.CheckInstall(nullptr, r); };
  const auto check_try = [](Product& p, const OfferRunner& r) { return p.CheckTry(nullptr, r); };
  const auto install = [](Product& p, const OfferRunner& r) { return p.Install(nullptr, r); };
  const auto confirm = [](Product& p, const OfferRunner& r) { return p.ConfirmTry(nullptr, r); };
  const std::string beside = "C:\\Setup\\Tools\\config.def", above = "C:\\Setup\\config.def";
  const std::string chrome_code = platform::to_utf8(product(1).GetBrandCode());
  const Row rows[] = {
      {"chrome check", 1, 1, L"", false, false, check, "-checkChrome -elevated"},
      {"chrome try", 1, 1, L"", false, false, check_try, "-checkChromeReactivation -elevated -bc=" + chrome_code},
      {"chrome install", 1, 1, L"", false, false, install, "-installChrome -bc=" + chrome_code},
      {"chrome default", 1, 2, L"", false, false, install, "-installChrome -bc=" + chrome_code + " -default"},
      {"chrome config beside", 1, 2, L"", true, true, install,
       "-installChrome -bc=" + chrome_code + " -default /config_def:\"" + beside + "\""},
      {"chrome config above", 1, 1, L"", false, true, install,
       "-installChrome -bc=" + chrome_code + " /config_def:\"" + above + "\""},
      {"chrome confirm", 1, 1, L"", false, false, confirm, "-setReactivation -elevated -bc=DRRV"},
      {"toolbar check", 3, 1, L"", false, false, check, "-checkGToolbar -elevated"},
      {"toolbar install", 3, 2, L"", true, false, install, "-installGToolbar -bc=DRTB -bc=DRTB"},
      {"browser check", 4, 1, L"", false, false, check, "/check_kelvane"},
      {"browser install", 4, 1, L"", false, false, install, "/install_kelvane /brandcode:417"},
      {"browser default", 4, 2, L"", false, false, install, "/install_kelvane /brandcode:417 /default"},
      {"browser arguments", 4, 2, L"--a \"b\" c", false, true, install,
       "/install_kelvane /brandcode:417 /default /cmd:\"--a \"\"b\"\" c\" /config_def:" + above},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    files::delete_file(platform::from_utf8(beside), 1);
    files::delete_file(platform::from_utf8(above), 1);
    if (row.config_beside) mervik::test::WriteFileBytes(platform::from_utf8(beside), {'x'});
    if (row.config_above) mervik::test::WriteFileBytes(platform::from_utf8(above), {'x'});
    Product& p = product(row.id);
    p.state = row.state;
    p.additional_arguments = row.additional;
    // The toolbar's explicit code is not its own: the family's code goes to the tool.
    p.brand_code = row.id == 3 ? L"EXPL" : L"";
    EXPECT_TRUE(row.operation(p, runner_));
    EXPECT_EQ(LastArguments(kTool), row.expected);
  }
  ASSERT_EQ(Runs(kTool).size(), std::size(rows));
}

TEST_F(OfferTool, TheExitCodeIsTheReasonKeptWholeAndLogged) {
  InstallTool(kTool);
  ScriptCodes(kTool, "-checkChrome 5\n-installChrome 0x80000005\n");
  Product& chrome = product(1);
  DWORD reasons = 0;
  EXPECT_FALSE(chrome.CheckInstall(&reasons, runner_));
  EXPECT_TRUE(chrome.check_ran);
  EXPECT_EQ(chrome.reasons, 5);
  EXPECT_EQ(reasons, 5u);
  EXPECT_EQ(Logged("CheckInstall '-checkChrome -elevated' returned 1, code 5"), 1u);

  DWORD code = 0;
  EXPECT_FALSE(chrome.Install(&code, runner_));
  EXPECT_TRUE(chrome.install_tried);
  EXPECT_EQ(code, 0x80000005u);
  EXPECT_EQ(static_cast<DWORD>(chrome.install_return), 0x80000005u);
  EXPECT_EQ(Logged("returned 1, code 2147483653"), 1u);
}

TEST_F(OfferTool, AMissingUnsignedOrAlteredToolIsNeverStarted) {
  struct Row {
    const char* name;
    bool present;
    bool sign;
    bool alter;
    DWORD code;
  };
  const Row rows[] = {
      {"missing", false, false, false, ERROR_FILE_NOT_FOUND},
      {"unsigned", true, false, false, ERROR_INVALID_IMAGE_HASH},
      {"altered", true, true, true, ERROR_INVALID_IMAGE_HASH},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    files::delete_file(kTool, 1);
    if (row.present) InstallTool(kTool, row.sign);
    if (row.alter) {
      std::fstream file(Host(kTool), std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(100);
      file.put('\x5A');
    }
    Product& chrome = product(1);
    chrome.check_ran = true;
    DWORD reasons = 0;
    EXPECT_FALSE(chrome.CheckInstall(&reasons, runner_));
    EXPECT_FALSE(chrome.check_ran);
    EXPECT_EQ(reasons, row.code);
    EXPECT_EQ(chrome.reasons, static_cast<std::int32_t>(row.code));
    DWORD code = 0;
    EXPECT_FALSE(chrome.Install(&code, runner_));
    EXPECT_FALSE(chrome.install_tried);
    EXPECT_EQ(code, row.code);
  }
  EXPECT_TRUE(Runs(kTool).empty());
}

TEST_F(OfferTool, TheToolbarsTryAndPresenceAndTheBrowsersTryStartNothing) {
  InstallTool(kTool);
  int calls = 0;
  const OfferRunner counting = [&](const std::wstring&, const std::wstring&, DWORD*) {
    ++calls;
    return true;
  };
  DWORD untouched = 77;
  bool flag = true;
  for (const std::int32_t id : {3, 4}) {
    Product& p = product(id);
    EXPECT_FALSE(p.CheckTry(&untouched, counting));
    EXPECT_FALSE(p.ConfirmTry(&untouched, counting));
  }
  EXPECT_FALSE(product(3).CheckPresence(&flag));
  EXPECT_FALSE(product(4).Launch(L"x", counting));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(untouched, 77u);
  EXPECT_TRUE(flag);
  EXPECT_TRUE(Runs(kTool).empty());
  EXPECT_THROW(product(1).CheckInstall(nullptr, OfferRunner()), std::bad_function_call);
}

// The engine as LocalSystem, the profile's user (an administrator under UAC) in session 1 with its shell.
class ChromeLaunch : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.elevated = false;
    p.document["run_as"] = "system";
    Json::Value session;
    session["id"] = 1;
    session["user"] = "User";
    p.document["sessions"].append(session);
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    plx::testing::install_peer(machine().host_c("Windows/explorer.exe"));
    HANDLE token = nullptr;
    ASSERT_TRUE(WTSQueryUserToken(1, &token));
    systools::CreateProcessOptions options;
    options.command_line = L"\"C:\\Windows\\explorer.exe\" wait";
    shell_ = systools::CreateProcessWithToken(options, token).process_id;
    CloseHandle(token);
  }
  void TearDown() override {
    for (const DWORD pid : systools::EnumerateProcessesByPredicate([](const PROCESSENTRY32W& e) {
           return std::wstring(e.szExeFile) == L"explorer.exe";
         })) {
      systools::TerminateProcessTree(pid, 0);
    }
    machine_test::TearDown();
  }
  DWORD shell_ = 0;
};

TEST_F(ChromeLaunch, AUsersCommandStartsUnelevatedThroughTheShellAndAMachineOneGoesToTheRunner) {
  constexpr const wchar_t* kChrome = L"C:\\Chrome\\chrome.exe";
  InstallTool(kChrome, false);
  constexpr const wchar_t* kState = L"SOFTWARE\\Google\\Update\\ClientState\\{8A69D345-D564-463C-AFF1-A69D9E530F96}";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kState, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), 0);
  const std::wstring command = kChrome;
  ASSERT_EQ(RegSetValueExW(key, L"LastInstallerSuccessLaunchCmdLine", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            0);
  RegCloseKey(key);
  int runner_calls = 0;
  const OfferRunner runner = [&](const std::wstring&, const std::wstring&, DWORD*) {
    ++runner_calls;
    return true;
  };
  GoogleChrome chrome;
  ASSERT_TRUE(chrome.Launch(L"--user", runner));
  EXPECT_EQ(runner_calls, 0) << "what the user can write never gets the engine's token";
  // The shell starts it without waiting: its record shows when it ran.
  std::vector<ToolRun> runs;
  for (int i = 0; i < 1200 && runs.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    runs = Runs(kChrome);
  }
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].arguments, "--user");
  EXPECT_EQ(runs[0].elevation, TokenElevationTypeLimited);

  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kState, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &key,
                            nullptr),
            0);
  ASSERT_EQ(RegSetValueExW(key, L"LastInstallerSuccessLaunchCmdLine", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            0);
  RegCloseKey(key);
  EXPECT_TRUE(chrome.Launch(L"--machine", runner));
  EXPECT_EQ(runner_calls, 1);
}

}  // namespace
}  // namespace plx::offering
