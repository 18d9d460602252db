// The engine's removal of Security Center products: the WMI instance and the provider key of the guid it is
// given, and nothing else, however the guid is written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/state/actions/actions_factory_ex.h"
#include "engine/state/mervik_state.h"
#include "framework/strings/conversions.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/com/security_center.h"
#include "platform/security/detail/access_check.h"
#include "script/tests/action_fixture.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wmi_objects.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::mervik {
namespace {

using repository::testing::LoadAction;
using repository::testing::Logged;
using repository::testing::SavedAction;

constexpr const char* kOne = "{11111111-2222-3333-4444-555555555555}";
constexpr const char* kTwo = "{22222222-2222-3333-4444-555555555555}";
constexpr const char* kWall = "{33333333-2222-3333-4444-555555555555}";
constexpr const wchar_t* kAv = L"SOFTWARE\\Microsoft\\Security Center\\Provider\\Av\\";
constexpr const wchar_t* kFw = L"SOFTWARE\\Microsoft\\Security Center\\Provider\\Fw\\";

Json::Value Product(int provider, const char* name, const char* guid) {
  Json::Value p;
  p["provider"] = provider;
  p["name"] = name;
  p["guid"] = guid;
  p["state"] = 0;
  return p;
}

class WscActions : public plx::testing::machine_test {
 protected:
  platform::machine_profile profile() const override {
    platform::machine_profile p;
    p.user_is_admin = admin;
    p.elevated = admin;
    p.document["security_center"]["products"].append(Product(4, "Old One", kOne));
    p.document["security_center"]["products"].append(Product(4, "Old Two", kTwo));
    p.document["security_center"]["products"].append(Product(1, "Old Wall", kWall));
    return p;
  }
  void SetUp() override {
    machine_test::SetUp();
    repository::testing::StartRecording();
    state = std::make_unique<MervikState>();
    // The security center writes its providers' keys as SYSTEM, whoever runs the test.
    const platform::detail::system_scope as_system;
    for (const auto& [folder, guid] : {std::pair{kAv, kOne}, {kAv, kTwo}, {kFw, kWall}}) {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (folder + strings::to_wide_utf8(guid)).c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
  }
  void TearDown() override {
    state.reset();
    machine_test::TearDown();
  }
  std::int32_t Run(const std::string& element, const std::string& guid, const std::string& more = "") {
    return LoadAction("<" + element + "><guid>" + guid + "</guid>" + more + "</" + element + ">", *state)
        ->Execute(*state);
  }
  static bool KeyExists(const wchar_t* folder, const char* guid) {
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (folder + strings::to_wide_utf8(guid)).c_str(), 0,
                                         KEY_READ, &key);
    if (key) RegCloseKey(key);
    return status == ERROR_SUCCESS;
  }
  // The instance guids WMI still shows for a class.
  static std::vector<std::wstring> Shown(const wchar_t* class_name) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::vector<std::wstring> guids;
    {
      void* made = nullptr;
      EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &made), S_OK);
      auto* locator = static_cast<IWbemLocator*>(made);
      BSTR name_space = SysAllocString(L"root\\SecurityCenter2");
      BSTR name = SysAllocString(class_name);
      IWbemServices* services = nullptr;
      IEnumWbemClassObject* all = nullptr;
      EXPECT_EQ(locator->ConnectServer(name_space, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
      EXPECT_EQ(services->CreateInstanceEnum(name, 0, nullptr, &all), S_OK);
      guids = plx::testing::take_wmi_texts(all, L"instanceGuid");
      services->Release();
      locator->Release();
      SysFreeString(name);
      SysFreeString(name_space);
    }
    CoUninitialize();
    return guids;
  }

  bool admin = true;
  std::unique_ptr<MervikState> state;
};

TEST_F(WscActions, OneProductGoesFromWmiAndItsProviderKeyGoes) {
  EXPECT_EQ(Run("delete-obsolete-av-in-wsc", kOne), 0);
  EXPECT_EQ(Shown(L"VavoVoravProduct"), std::vector<std::wstring>{strings::to_wide_utf8(kTwo)});
  EXPECT_FALSE(KeyExists(kAv, kOne));
  EXPECT_TRUE(KeyExists(kAv, kTwo));
  EXPECT_EQ(Logged(L"delete-obsolete-av-in-wsc: unregister was successful for '" + strings::to_wide_utf8(kOne) + L"'."), 1);
  // The firewall twin removes from its own class and folder only.
  EXPECT_EQ(Run("delete-obsolete-fw-in-wsc", kWall), 0);
  EXPECT_TRUE(Shown(L"FirewallProduct").empty());
  EXPECT_FALSE(KeyExists(kFw, kWall));
  EXPECT_EQ(Shown(L"VavoVoravProduct").size(), 1u);
}

TEST_F(WscActions, AnUnknownGuidHasNothingToRemoveAndSucceeds) {
  EXPECT_EQ(Run("delete-obsolete-av-in-wsc", "{99999999-2222-3333-4444-555555555555}"), 0);
  EXPECT_EQ(Shown(L"VavoVoravProduct").size(), 2u);
  EXPECT_TRUE(KeyExists(kAv, kOne));
  EXPECT_TRUE(KeyExists(kAv, kTwo));
  // A guid of the other provider is not found in this class.
  EXPECT_EQ(Run("delete-obsolete-av-in-wsc", kWall), 0);
  EXPECT_EQ(Shown(L"FirewallProduct").size(), 1u);
  EXPECT_TRUE(KeyExists(kFw, kWall));
}

TEST_F(WscActions, AGuidThatIsNoGuidIsRefusedWithNothingQueriedOrDeleted) {
  for (const std::string& guid : {std::string("x' OR '1'='1"), std::string(kOne) + "' OR '1'='1", std::string(""),
                                 std::string("..\\Fw\\") + kWall, std::string("11111111-2222-3333-4444-555555555555")}) {
    SCOPED_TRACE(guid);
    EXPECT_EQ(Run("delete-obsolete-av-in-wsc", guid), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(Shown(L"VavoVoravProduct").size(), 2u);
  EXPECT_EQ(Shown(L"FirewallProduct").size(), 1u);
  EXPECT_TRUE(KeyExists(kAv, kOne));
  EXPECT_TRUE(KeyExists(kFw, kWall));
  EXPECT_EQ(LoadAction("<delete-obsolete-av-in-wsc/>", *state)->Execute(*state), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Logged(L"'delete-obsolete-av-in-wsc' element does not include valid 'guid' element!"), 1);
}

TEST_F(WscActions, PostUpdateOnlyQueuesItself) {
  EXPECT_EQ(Run("delete-obsolete-av-in-wsc", kOne, "<action-start-type>PostUpdate</action-start-type>"), 0);
  EXPECT_EQ(state->mPostUpdateList.size(), 1u);
  EXPECT_EQ(Shown(L"VavoVoravProduct").size(), 2u);
  EXPECT_TRUE(KeyExists(kAv, kOne));
}

TEST_F(WscActions, EqualityIsTheKindAndTheExactGuid) {
  auto one = LoadAction(std::string("<delete-obsolete-av-in-wsc><guid>") + kOne + "</guid></delete-obsolete-av-in-wsc>", *state);
  auto lower = LoadAction("<delete-obsolete-av-in-wsc><guid>{11111111-2222-3333-4444-555555555555}</guid>"
                          "</delete-obsolete-av-in-wsc>", *state);
  auto upper = LoadAction("<delete-obsolete-av-in-wsc><guid>{AAAAAAAA-2222-3333-4444-555555555555}</guid>"
                          "</delete-obsolete-av-in-wsc>", *state);
  auto lowered = LoadAction("<delete-obsolete-av-in-wsc><guid>{aaaaaaaa-2222-3333-4444-555555555555}</guid>"
                            "</delete-obsolete-av-in-wsc>", *state);
  auto wall = LoadAction(std::string("<delete-obsolete-fw-in-wsc><guid>") + kOne + "</guid></delete-obsolete-fw-in-wsc>", *state);
  EXPECT_TRUE(one->IsEqual(lower, *state));
  EXPECT_FALSE(upper->IsEqual(lowered, *state));
  EXPECT_FALSE(one->IsEqual(wall, *state));
  EXPECT_EQ(SavedAction(*wall).find(std::string("<delete-obsolete-fw-in-wsc><guid>") + kOne + "</guid>"), 0u);
}

class WscActionsWithoutRestore : public WscActions {
 protected:
  WscActionsWithoutRestore() { admin = false; }
};

TEST_F(WscActionsWithoutRestore, TheKeyStaysAndTheActionFailsWithoutTheRestorePrivilege) {
  EXPECT_EQ(Run("delete-obsolete-av-in-wsc", kOne), ERROR_PRIVILEGE_NOT_HELD);
  EXPECT_TRUE(KeyExists(kAv, kOne));
}

}  // namespace
}  // namespace plx::mervik
