// The GUI notification callbacks of a run with its services: selection changes and stored options against a
// product definition, the settings the GUI reads and writes through the process's settings module, the
// settings password with the response file in the data folder, and the questions answered from the machine.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/process/tests/group_fixture.h"
#include "framework/settings/src/property/settings.h"
#include "platform/windows.h"
#include "routing/rpc/fake/fake_rpc_module.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

class GuiNotify : public testing::GroupRun {
 protected:
  void SetUp() override {
    GroupRun::SetUp();
    files::create_directories(state().mSymbols.ExpandPath(L"%RWPATH%"));
  }
  static void WriteFile(const std::wstring& path, const std::string& content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    if (!content.empty()) {
      ASSERT_TRUE(::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    }
    CloseHandle(file);
  }
  std::wstring ResponsePath() { return state().mSymbols.ExpandPath(L"%RWPATH%", L"plxResp.dat"); }
  static std::shared_ptr<settings::ISettingsModule> Settings() { return settings::AcquireSettingsModule(); }
};

// The upper-case SHA-256 text of the password's UTF-16LE bytes with the terminator (ASCII passwords only).
std::wstring Sha256Text(const std::string& ascii, bool upper = true) {
  std::vector<std::uint8_t> bytes;
  for (const char c : ascii) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
  bytes.insert(bytes.end(), {0, 0});
  unsigned char digest[32];
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::wstring text;
  static const wchar_t* digits[] = {L"0123456789abcdef", L"0123456789ABCDEF"};
  for (const unsigned char b : digest) {
    text += digits[upper][b >> 4];
    text += digits[upper][b & 15];
  }
  return text;
}

TEST_F(GuiNotify, TheSettingsPasswordThroughTheStoredHashAndTheResponseFile) {
  // No hash, no response file, no mask: every password passes and none is said to be set.
  EXPECT_FALSE(process().SgnHasSettingsPassword());
  EXPECT_TRUE(process().SgnCheckSettingsPassword(nullptr, L"anything"));

  ASSERT_EQ(process().SgnSetValue(nullptr, L"pxcfg://settings/Common/PasswordHash", Sha256Text("pw").c_str()), 0);
  EXPECT_TRUE(process().SgnCheckSettingsPassword(nullptr, L"pw"));
  EXPECT_FALSE(process().SgnCheckSettingsPassword(nullptr, L"PW"));
  ASSERT_EQ(process().SgnSetValue(nullptr, L"pxcfg://settings/Common/PasswordHash", Sha256Text("pw", false).c_str()),
            0);
  EXPECT_FALSE(process().SgnCheckSettingsPassword(nullptr, L"pw")) << "a lower-case hash never matches";
  ASSERT_EQ(process().SgnSetValue(nullptr, L"pxcfg://settings/Common/PasswordHash", nullptr), 0);

  // The mask says a password is set, but the response file is one byte short: nothing passes.
  ASSERT_EQ(Settings()->SetPropertyInt32(L"pxcfg://settings/Common/PasswordMask", 1), 0);
  WriteFile(ResponsePath(), std::string(19, '\x01'));
  EXPECT_TRUE(process().SgnHasSettingsPassword());
  EXPECT_FALSE(process().SgnCheckSettingsPassword(nullptr, L""));
  EXPECT_FALSE(process().SgnCheckSettingsPassword(nullptr, L"anything"));

  // Without the mask a 20-byte file with bit 0 says a password is set; its digest decides.
  ASSERT_EQ(Settings()->SetPropertyInt32(L"pxcfg://settings/Common/PasswordMask", 0), 0);
  std::string response(20, '\0');
  response[0] = 1;
  unsigned char digest[16];
  unsigned size = 0;
  const unsigned char pw[] = {'p', 0, 'w', 0, 0, 0};
  EVP_Digest(pw, sizeof pw, digest, &size, EVP_md5(), nullptr);
  response.replace(4, 16, reinterpret_cast<const char*>(digest), 16);
  WriteFile(ResponsePath(), response);
  EXPECT_TRUE(process().SgnHasSettingsPassword());
  EXPECT_TRUE(process().SgnCheckSettingsPassword(nullptr, L"pw"));
  EXPECT_FALSE(process().SgnCheckSettingsPassword(nullptr, L"px"));
  response[0] = 0;
  WriteFile(ResponsePath(), response);
  EXPECT_FALSE(process().SgnHasSettingsPassword());
}

TEST_F(GuiNotify, GetStringAlwaysTerminatesAndSetValueWithoutATextRemovesTheProperty) {
  ASSERT_EQ(process().SgnSetValue(nullptr, L"pxcfg://settings/Common/GuiText", L"abcdef"), 0);
  wchar_t small[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(process().SgnGetString(nullptr, L"pxcfg://settings/Common/GuiText", small, 4), 0);
  EXPECT_EQ(std::wstring(small, 4), std::wstring(L"abc\0", 4));
  wchar_t large[10];
  std::fill(std::begin(large), std::end(large), L'x');
  EXPECT_EQ(process().SgnGetString(nullptr, L"pxcfg://settings/Common/GuiText", large, 10), 0);
  EXPECT_EQ(std::wstring(large, 10), std::wstring(L"abcdef\0\0\0\0", 10)) << "padded with zeros";

  EXPECT_EQ(process().SgnSetValue(nullptr, L"pxcfg://settings/Common/GuiText", nullptr), 0);
  std::fill(std::begin(large), std::end(large), L'x');
  process().SgnGetString(nullptr, L"pxcfg://settings/Common/GuiText", large, 10);
  EXPECT_EQ(large[0], L'\0');
}

TEST_F(GuiNotify, IpmMessagesListedInConfigDefAreNotOverHttp) {
  storage().SetSetupFolder(L"C:\\P\\setup");
  EXPECT_TRUE(process().SgnIsIpmNotOverHttp(&storage(), 3)) << "no config.def";
  WriteFile(L"C:\\P\\setup\\config.def", "[Common]\r\nIpmProtocolHttp=3,7\r\n");
  EXPECT_FALSE(process().SgnIsIpmNotOverHttp(&storage(), 3));
  EXPECT_FALSE(process().SgnIsIpmNotOverHttp(&storage(), 7));
  EXPECT_TRUE(process().SgnIsIpmNotOverHttp(&storage(), 5));
  EXPECT_TRUE(process().SgnIsIpmNotOverHttp(&storage(), 37));
}

TEST_F(GuiNotify, TheInstalledEngineLanguageGroupCannotBeDeselected) {
  Define(L"program", {{"Lang1031", "<language>1031</language>"}, {"Lang1036", "<language>1036</language>"}});
  ASSERT_EQ(Settings()->SetPropertyInt32(L"pxcfg://settings/Languages/Engine", 1031), 0);
  ObjectMap selection(false);
  // Not installed yet: the deselection stands.
  process().SgnRefreshObjectMap(selection, L"program", L"Lang1031", false, false);
  EXPECT_FALSE(selection.IsSelected(L"Lang1031"));

  process().CreatePkgEngine().FindOrCreatePart(L"program")->installed.version = 0x01020003;
  process().SgnRefreshObjectMap(selection, L"program", L"Lang1031", false, false);
  EXPECT_TRUE(selection.IsSelected(L"Lang1031")) << "undone at once";
  process().SgnRefreshObjectMap(selection, L"program", L"Lang1036", false, false);
  EXPECT_FALSE(selection.IsSelected(L"Lang1036"));
}

TEST_F(GuiNotify, AGroupTheRunExcludesIsRefusedWithItsWarning) {
  Define(L"program", {{"A", ""}, {"Forbidden", ""}});
  PartMap(state().disabled_groups, L"program").Select(L"Forbidden");
  PartMap(state().selected_groups, L"program").Select(L"A");
  ObjectMap selection(false);
  process().SgnRefreshObjectMap(selection, L"program", L"Forbidden", true, true);
  EXPECT_EQ(Logged("The GUI attempted to change selection of forbidden group (Forbidden)!"), 1u);
  EXPECT_TRUE(selection.IsSelected(L"Forbidden")) << "the given map keeps the first step";
  EXPECT_FALSE(Selected(L"Forbidden"));
  EXPECT_TRUE(Selected(L"A"));

  // An allowed change is evaluated and handed back; the GUI store gets the flags.
  process().SgnRefreshObjectMap(selection, L"program", L"A", true, true);
  EXPECT_TRUE(Selected(L"A"));
  EXPECT_FALSE(selection.IsSelected(L"Forbidden")) << "the run's evaluated map comes back";
  EXPECT_TRUE(storage().enabled_groups.count(L"program"));
  EXPECT_TRUE(storage().indented_groups.count(L"program"));
}

TEST_F(GuiNotify, TheControlPanelChoiceBecomesTheOperation) {
  struct choice_case {
    int choice;
    int operation_before;
    const char* config_def;  // null: none
    int expected;
  };
  const std::vector<choice_case> cases = {
      {2, 1, nullptr, 19},
      {2, 1, "[Mervik]\r\nUpdateVpsAlongWithSetup=1\r\n", 19},
      {2, 1, "[Mervik]\r\nUpdateVpsAlongWithSetup=0\r\n", 8},
      {2, 10, nullptr, 10},
      {3, 1, nullptr, 3},
      {4, 1, nullptr, 4},
      {4, 5, nullptr, 5},
      {5, 1, nullptr, 6},
      {1, 1, nullptr, 1},
      {6, 1, nullptr, 1},
  };
  state().start_mode = 4;
  for (const choice_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.choice << " from " << c.operation_before);
    DeleteFileW(L"C:\\P\\setup\\config.def");
    if (c.config_def) WriteFile(L"C:\\P\\setup\\config.def", c.config_def);
    state().operation = c.operation_before;
    storage().install_type = c.choice;
    storage().language = state().GetLanguageId();
    process().SgnStoreOptions(&storage());
    EXPECT_EQ(state().operation, c.expected);
  }
  state().start_mode = 1;
  state().operation = 1;
  storage().install_type = 5;
  process().SgnStoreOptions(&storage());
  EXPECT_EQ(state().operation, 1) << "only a control-panel start takes the choice";
}

TEST_F(GuiNotify, StoredOptionsMoveTheFoldersAndSwapTheLanguageGroups) {
  // Each language group keeps the user's choice through the dependency evaluation.
  Define(L"program", {{"Lang1033", "<language>1033</language><dependency><is-group-installed name='Lang1033'/></dependency>"},
                      {"Lang1031", "<language>1031</language><dependency><is-group-installed name='Lang1031'/></dependency>"},
                      {"Core", ""}});
  state().mLanguage = 1033;
  PartMap(storage().selected_groups, L"program").Select(L"Lang1033");
  PartMap(storage().selected_groups, L"program").Select(L"Core");
  storage().language = 1031;
  storage().program_folder = L"D:\\Elsewhere";
  process().SgnStoreOptions(&storage());
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%SETUPPATH%"), L"D:\\Elsewhere\\setup");
  EXPECT_EQ(process().setup_state().setup_folder, L"D:\\Elsewhere\\setup");
  EXPECT_EQ(state().GetLanguageId(), 1031);
  const ObjectMap& stored = storage().selected_groups.at(L"program");
  EXPECT_TRUE(stored.IsSelected(L"Lang1031"));
  EXPECT_FALSE(stored.IsSelected(L"Lang1033"));
  EXPECT_TRUE(stored.IsSelected(L"Core"));

  state().program_folder_fixed = true;
  storage().program_folder = L"E:\\Other";
  process().SgnStoreOptions(&storage());
  EXPECT_EQ(state().mSymbols.ExpandPath(L"%SETUPPATH%"), L"D:\\Elsewhere\\setup") << "a fixed folder stays";
}

TEST_F(GuiNotify, AGroupIsSelectedByTheRunInSelfExtractingStartsElseByTheSetupState) {
  PartMap(state().selected_groups, L"program").Select(L"Run");
  ini().parts[L"program"].groups = {{L"Installed", 1}, {L"Removed", 0}};
  struct selected_case {
    int start_mode;
    bool installed_flag;
    const wchar_t* part;
    const wchar_t* group;
    bool expected;
  };
  const std::vector<selected_case> cases = {
      {2, false, L"program", L"Run", true},         {2, false, L"program", L"Installed", false},
      {15, false, L"vps", L"Run", false},           {2, true, L"program", L"Installed", true},
      {2, true, L"program", L"Run", false},         {1, false, L"program", L"Installed", true},
      {1, false, L"program", L"Removed", false},    {1, false, L"program", L"Missing", false},
      {4, false, L"vps", L"Installed", false},
  };
  for (const selected_case& c : cases) {
    state().start_mode = c.start_mode;
    EXPECT_EQ(process().SgnIsGroupSelected(c.part, c.group, c.installed_flag), c.expected)
        << c.start_mode << " " << c.installed_flag << " " << platform::to_utf8(c.group);
  }
}

TEST_F(GuiNotify, ConsentAndEdition) {
  EXPECT_TRUE(process().SgnIsConsentNeeded()) << "flag clear";
  storage().consent = true;
  EXPECT_TRUE(process().SgnIsConsentNeeded());
  state().GetCommandLine().Add(L"no_consent", L"");
  EXPECT_FALSE(process().SgnIsConsentNeeded());

  ini().real_edition = -1;
  ini().edition = 12;
  EXPECT_EQ(process().SgnGetEdition(nullptr), 12);
  ini().real_edition = 17;
  EXPECT_EQ(process().SgnGetEdition(nullptr), 17);

}

TEST_F(GuiNotify, AUiRequestGoesThroughTheRunsTransportAndAnswersFalseWithoutIt) {
  Json::Value input;
  input["a"] = 1;
  Json::Value output;
  Json::Value error;
  EXPECT_FALSE(process().SgnErUiRequest("app.windowManager.ShowMainWindow", input, output, error));
  EXPECT_EQ(Logged("SgnErUiRequest: call to app.windowManager.ShowMainWindow ({\"a\":1}) has failed"), 1u);

  // Through the run's transport the request goes to the UI of this session and answers what the sender says.
  const auto transport = event_routing::rpc::fake::fake_rpc_module();
  transport->reset();
  transport->set_session(5);
  process().SetRpcTransport(transport, std::make_shared<event_routing::rpc::fake::FakeRpcEndpoint>());
  EXPECT_FALSE(process().SgnErUiRequest("app.windowManager.ShowMainWindow", input, output, error));
  EXPECT_EQ(Logged("SgnErUiRequest: called app.windowManager.ShowMainWindow ({\"a\":1}) with result false (null)"), 1u);
  const auto probes = transport->probes();
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_TRUE(probes[0].description.name.ends_with(L"PxUI-FCFB76DC-1ABC-4319-A592-4B0CBD461637"));
  EXPECT_EQ(probes[0].session, 5u);
  process().SetRpcTransport(nullptr, nullptr);
  transport->reset();

  plx::log::ILogger* logger = nullptr;
  process().SgnGetLogger(&logger);
  EXPECT_EQ(logger, log::GetLogModule().get());
}

class ScreenReaderRun : public GuiNotify {
 protected:
  void TearDown() override {
    for (PROCESS_INFORMATION& pi : started_) {
      TerminateProcess(pi.hProcess, 0);
      WaitForSingleObject(pi.hProcess, INFINITE);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    }
    GuiNotify::TearDown();
  }
  void Start(const std::string& name) {
    plx::testing::install_peer(machine().host_c("Readers/" + name));
    std::wstring line = L"\"C:\\Readers\\" + std::wstring(name.begin(), name.end()) + L"\" wait";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    started_.push_back(pi);
  }
  std::vector<PROCESS_INFORMATION> started_;
};

TEST_F(ScreenReaderRun, TheCodeOfTheReaderListedLast) {
  std::int32_t code = 99;
  EXPECT_FALSE(process().SgnIsScreenReaderActive(&code));
  EXPECT_EQ(code, 0);
  Start("nvda.exe");
  Start("narrator.exe");
  // The reader whose process the snapshot lists later wins.
  std::vector<DWORD> order;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    order.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  const auto position = [&](DWORD id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
  const bool narrator_later = position(started_[1].dwProcessId) > position(started_[0].dwProcessId);
  EXPECT_TRUE(process().SgnIsScreenReaderActive(&code));
  EXPECT_EQ(code, narrator_later ? 2 : 10);
  EXPECT_TRUE(process().SgnIsScreenReaderActive(nullptr));
}

}  // namespace
}  // namespace plx::mervik
