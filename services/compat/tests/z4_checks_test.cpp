#include "services/compat/z4_checks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/ini/ini_values.h"
#include "framework/exceptions/exceptions.h"
#include "offers/local_storage.h"
#include "platform/windows.h"
#include "products/lumic/global_mutex.h"
#include "services/compat/product_mapping.h"
#include "services/compat/tests/compat_test_support.h"
#include "system/registry/registry_functions.h"
#include "tests/support/machine_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::compat::testing {
namespace {

constexpr REGSAM kView32 = KEY_WOW64_32KEY, kView64 = KEY_WOW64_64KEY;

// Registers a product of the maker: its key with an existing program folder, and the values given.
void Register(const std::wstring& key, REGSAM view, const std::wstring& folder, const wchar_t* source = nullptr,
              int edition = -1) {
  const std::wstring path = L"Software\\" + key;
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, path.c_str(), L"ProgramFolder", folder.c_str(), REG_SZ, view));
  if (source) {
    ASSERT_TRUE(registry::set_string(HKEY_LOCAL_MACHINE, path.c_str(), L"Source", source, REG_SZ, view));
  }
  if (edition >= 0) {
    const DWORD value = static_cast<DWORD>(edition);
    ASSERT_TRUE(registry::set_raw(HKEY_LOCAL_MACHINE, path.c_str(), L"Edition", &value, 4, REG_DWORD, view));
  }
}

class ConflictChecks : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    ClearLog();
    storage.edition = 21;
    RegisterEngineServices({}, {});
  }
  void TearDown() override {
    RegisterEngineServices({}, {});
    machine_test::TearDown();
  }
  std::vector<CompIssue> Run() { return RunChecks(storage, CompChecker::kPreIntro); }
  LocalStorage storage;
};

TEST_F(ConflictChecks, ProductsOfBothViewsShareOneMessageAndLinkOnlyWithReactiveMigration) {
  Register(L"Xal\\Vavovorav", kView32, L"C:\\XalAv");
  Register(L"Dorad Software\\Vantrel", kView64, L"C:\\Vpn");
  RegisterEnglishStrings();
  const std::wstring head =
      L"Unfortunately, Dorad Ambit isn\u2019t compatible with the following applications due to duplicate features:"
      L"<br/><br/>Xal Vavovorav<br/>";
  const std::wstring tail =
      L"<br/><br/>To install Dorad Ambit, you\u2019ll need to remove these applications. Learn <span .hyper "
      L"#support_link>more</span> about compatibility with Dorad Ambit.";
  const struct {
    std::int32_t reactive;
    std::wstring vpn_entry;
  } cases[] = {
      {0, L"Dorad Vantrel VPN"},
      {1, L"<span px_command=\"app:redirect_to_ui:DoradVantrelVPN\" .hyper>Dorad Vantrel VPN</span>"},
  };
  for (const auto& c : cases) {
    storage.reactive_migration = c.reactive;
    const std::vector<CompIssue> issues = Run();
    ASSERT_EQ(Ids(issues), (std::vector<std::string>{"11/2", "13/2"})) << c.reactive;
    for (const CompIssue& issue : issues) {
      EXPECT_EQ(issue.title, L"Thank you for your interest in Dorad Ambit.");
      EXPECT_EQ(issue.hint, head + c.vpn_entry + tail);
      EXPECT_EQ(issue.params, L"&p_ambitcmpprod=XalVavovorav,DoradVantrelVPN");
    }
    EXPECT_EQ(issues[0].code, L"CI_Z4_XAL");
    EXPECT_EQ(issues[1].code, L"CI_Z4_PX_VPN");
  }
  EXPECT_TRUE(LoggedLine("Z4 Check: product Vantrel (PX_VPN) (1) is blocked (installed)!"));
  EXPECT_TRUE(LoggedLine("Z4 Check: product Gearlint (2) is not installed!"));
  EXPECT_TRUE(LoggedLine("Z4 Check: params='&p_ambitcmpprod=XalVavovorav,DoradVantrelVPN'"));
}

TEST_F(ConflictChecks, TheVpnOfTheAllInOneProductIsNoConflict) {
  const struct {
    const wchar_t* source;
    int edition;
    std::vector<std::string> issues;
  } cases[] = {{L"AMBIT", -1, {}}, {nullptr, 9, {}}, {L"AMBITX", -1, {"13/2"}}, {L"ambit", 1, {"13/2"}}};
  for (const auto& c : cases) {
    registry::delete_key_tree(HKEY_LOCAL_MACHINE, L"Software\\Dorad Software\\Vantrel", kView32);
    Register(L"Dorad Software\\Vantrel", kView32, L"C:\\Vpn", c.source, c.edition);
    EXPECT_EQ(Ids(Run()), c.issues) << (c.source ? Narrow(c.source) : "edition");
  }
}

TEST_F(ConflictChecks, ProductZeroTakesItsEditionFromSetupIniAndBlocksAsConsumerOrBusiness) {
  Register(L"Dorad Software\\Dorad", kView64, L"C:\\Av", nullptr, 1);
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Av\\setup", nullptr));
  const std::wstring ini = L"C:\\Av\\setup\\setup.ini";
  const struct {
    const wchar_t* real;
    const wchar_t* edition;
    std::vector<std::string> issues;
  } cases[] = {{L"14", L"1", {"10/3"}}, {L"0", L"14", {"10/3"}}, {L"1", L"14", {"9/3"}}, {nullptr, nullptr, {"9/3"}}};
  for (const auto& c : cases) {
    DeleteFileW(ini.c_str());
    if (c.real) {
      ASSERT_TRUE(ini::write_string(ini, L"Common", L"RealEdition", c.real));
    }
    if (c.edition) {
      ASSERT_TRUE(ini::write_string(ini, L"Common", L"Edition", c.edition));
    }
    EXPECT_EQ(Ids(Run()), c.issues) << (c.real ? Narrow(c.real) : "no setup.ini");
  }
}

TEST_F(ConflictChecks, LirraAndTrazonAreFoundByTheirProgramFiles) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Program Files (x86)\\Lirra", nullptr));
  HANDLE file = CreateFileW(L"C:\\Program Files (x86)\\Lirra\\LirraSvc.exe", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                            nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Program Files (x86)\\Xal", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Program Files (x86)\\Xal\\Trazon", nullptr));
  // A directory of the program file's name is no program file.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Program Files (x86)\\Xal\\Trazon\\XalTrazon.exe", nullptr));
  EXPECT_EQ(Ids(Run()), (std::vector<std::string>{"31/2"}));
  storage.current_edition = 22;
  EXPECT_TRUE(Run().empty());
}

TEST_F(ConflictChecks, OverAnAllInOneInstallationTheMainBrandsRowsAreNotBuilt) {
  const auto ids = [this] {
    std::vector<std::int32_t> out;
    for (const auto& checker : MakeConflictCheckers(storage)) out.push_back(checker->issue().id);
    return out;
  };
  const std::vector<std::int32_t> all = {9,  10, 11, 12, 13, 28, 14, 29, 15, 16, 30, 17,
                                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 31};
  const std::vector<std::int32_t> rest = {11, 12, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 31};
  EXPECT_EQ(ids(), all);
  storage.current_edition = 21;
  EXPECT_EQ(ids(), rest);
  NotifyDouble notify;  // the engine's answer wins over the store's
  storage.notify = &notify;
  notify.edition = 12;
  EXPECT_EQ(ids(), all);
  notify.edition = 22;
  EXPECT_EQ(ids(), rest);
}

TEST_F(ConflictChecks, ARunningInstallerHoldsItsGlobalMutex) {
  RegisterEnglishStrings();
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  std::thread holder([&] {
    lumic::global_mutex lock(L"dorad-vpn");
    const bool taken = lock.try_lock();
    std::unique_lock guard(m);
    held = taken;
    cv.notify_all();
    cv.wait(guard, [&] { return release; });
    if (taken) lock.unlock();
  });
  {
    std::unique_lock guard(m);
    cv.wait(guard, [&] { return held; });
  }
  const std::vector<CompIssue> running = Run();
  {
    std::lock_guard guard(m);
    release = true;
    cv.notify_all();
  }
  holder.join();
  ASSERT_EQ(Ids(running), (std::vector<std::string>{"28/2"}));
  EXPECT_NE(running[0].hint.find(L"<br/>Dorad Vantrel VPN (SETUP IS ALREADY RUNNING)<br/><br/>"), std::wstring::npos)
      << Narrow(running[0].hint);
  EXPECT_EQ(running[0].params, L"&p_ambitcmpprod=DoradVantrelVPN");
  EXPECT_TRUE(LoggedLine("Z4 Check: product installer Dorad Vantrel VPN is running!"));
  EXPECT_TRUE(Run().empty());
  EXPECT_TRUE(LoggedLine("Z4 Check: product installer Dorad Vantrel VPN is not running!"));
}

TEST_F(ConflictChecks, TheVaultIsNotAskedWithoutItsGroupOrWithoutAUi) {
  log::testing::process_logger()->threshold = log::debug;
  NotifyDouble notify;
  notify.vault_group = false;
  storage.notify = &notify;
  EXPECT_TRUE(Run().empty());
  EXPECT_EQ(notify.asked, (std::vector<std::wstring>{L"program/qis_cmp_pwdman/installed"}));
  EXPECT_TRUE(LoggedLine("CheckerZ4_ActiveVault: qis_cmp_pwdman is not installed!"));
  EXPECT_FALSE(LoggedLine("GetVAZState"));
  notify.vault_group = true;
  EXPECT_TRUE(Run().empty()) << "no UI instance registered";
  EXPECT_FALSE(LoggedLine("GetVAZState"));
  log::testing::process_logger()->threshold = log::info;
}

TEST(ProductMappingTable, KnownNumbersHaveTheirWordsOthersFail) {
  EXPECT_EQ(ProductMapping::GetName(2), L"Vantrel");
  EXPECT_EQ(ProductMapping::GetName(12), L"Trazon");
  EXPECT_EQ(ProductMapping::GetName(0), L"Vavovorav");
  EXPECT_EQ(ProductMapping::Rows().size(), 12u);
  for (const std::int32_t number : {6, 7, 14, -1}) {
    try {
      ProductMapping::GetName(number);
      ADD_FAILURE() << number;
    } catch (const exceptions::error& error) {
      EXPECT_EQ(std::string(error.what()), "ProductMapping: unknown plx::branding::Product " + std::to_string(number) + "!");
    }
  }
  EXPECT_EQ(MakeProductDisplayName(12, kBrandLirra, false), L"Lirra");
  EXPECT_EQ(MakeProductDisplayName(5, kBrandMain, false), L"Dorad Brightcore");
  EXPECT_EQ(MakeProductDisplayName(5, kBrandSister, false), L"Xal Trimso");
  EXPECT_EQ(MakeProductDisplayName(2, kBrandSister, true), L"Xal Vantrel VPN Business");
}

}  // namespace
}  // namespace plx::compat::testing
