#include "engine/entry/engine_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/files/directories/directories.h"
#include "base/log/tests/recording_logger.h"
#include "base/root/root_init.h"
#include "framework/settings/src/property/settings_module.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"
#include "engine/state/tests/reboot_values.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/wfp_objects.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

std::size_t Logged(const std::string& text) {
  std::size_t n = 0;
  for (const auto& call : plx::log::testing::calls_snapshot()) n += call.text == text ? 1 : 0;
  return n;
}

class EngineEntry : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    if (engine_) FreeLibrary(engine_);
    machine_test::TearDown();
  }
  // Mervik.dll of the build tree, linked into the machine.
  HMODULE Engine() {
    if (!engine_) {
      const std::filesystem::path target = machine().host_c("Program Files/Dorad/Mervik.dll");
      std::filesystem::create_directories(target.parent_path());
      std::filesystem::create_symlink(PLX_MERVIK_DLL, target);
      engine_ = LoadLibraryW(L"C:\\Program Files\\Dorad\\Mervik.dll");
    }
    return engine_;
  }
  template <class F>
  F Export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(Engine(), name)));
  }
  HMODULE engine_ = nullptr;
};

TEST_F(EngineEntry, TheLibraryExportsItsEntryPointsByNameAndOrdinal) {
  ASSERT_NE(Engine(), nullptr) << GetLastError();
  const struct {
    const char* name;
    WORD ordinal;
  } exports[] = {{"MervikCleanup", 27}, {"MervikInit", 28}, {"MervikRun", 29}, {"LoadLanguageName", 30},
                 {"LoadSetupString", 31}, {"RequestReboot", 32},
                 {"?RegisterNubelNotificationHandler@nubel@plx@@YA?AV?$shared_ptr@VINubelCookie@nubel@plx@@@std@@"
                  "AEBUNotificationKey@12@V?$function@$$A6AXUNubelNotification@nubel@plx@@@Z@4@@Z",
                  4}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.name);
    const FARPROC by_name = GetProcAddress(Engine(), e.name);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(GetProcAddress(Engine(), MAKEINTRESOURCEA(e.ordinal)), by_name);
  }
}

// The custom actions that exist so far, in their decorated names; the clean-up one removes the product's
// filtering-platform objects and leaves another provider's.
TEST_F(EngineEntry, CustomActionExportsRunTheirJobs) {
  using CustomAction = void(WINAPI*)(HWND, HINSTANCE, LPSTR, int);
  const auto remove = Export<CustomAction>("_AcsRemoveWfpFilters@16");
  const auto plugin = Export<CustomAction>("_AcsRunKivUiPlugin32@16");
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(GetProcAddress(Engine(), "AcsRemoveWfpFilters"), nullptr) << "only the decorated name";
  plx::testing::seed_wfp({L"Provider", L"{08C1E7E7-4E47-4D05-BE1F-E72415D480F1}", L"Dorad", L"", L""});
  plx::testing::seed_wfp({L"Provider", L"{11111111-2222-3333-4444-555555555555}", L"Other", L"", L""});
  plugin(nullptr, reinterpret_cast<HINSTANCE>(Engine()), nullptr, 0);
  EXPECT_EQ(plx::testing::wfp_keys(L"Provider").size(), 2u);
  remove(nullptr, reinterpret_cast<HINSTANCE>(Engine()), nullptr, 0);
  EXPECT_EQ(plx::testing::wfp_keys(L"Provider"),
            std::vector<std::wstring>{L"{11111111-2222-3333-4444-555555555555}"});
}

TEST_F(EngineEntry, InitAndCleanupComeInBalancedPairs) {
  ASSERT_EQ(plx::root::CoreReferenceCount(), 0);
  plx::log::testing::calls().clear();
  EXPECT_EQ(MervikInit(), 0);
  EXPECT_EQ(MervikInit(), 0);
  EXPECT_GT(plx::root::OsLayerReferenceCount(), 0);
  const auto settings = std::dynamic_pointer_cast<plx::settings::SettingsModule>(plx::settings::AcquireSettingsModule());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->IntegrationMode(), 1u);
  EXPECT_FALSE(settings->IsRpcMarshalingIntoService());
  // Each initialisation stops the property cache: monitoring and notifications are off.
  EXPECT_EQ(Logged("Property cache stopped"), 2u);
  EXPECT_FALSE(settings->Dispatcher().Cache());
  EXPECT_FALSE(settings->NotificationFlag());
  EXPECT_EQ(MervikCleanup(), 0);
  EXPECT_EQ(MervikCleanup(), 0);
  EXPECT_EQ(plx::root::CoreReferenceCount(), 0);
  EXPECT_EQ(plx::root::DynamicImportsReferenceCount(), 0);
  EXPECT_EQ(plx::root::BaseLibraryReferenceCount(), 0);
  EXPECT_EQ(plx::root::OsLayerReferenceCount(), 0);
}

TEST_F(EngineEntry, SetupStringsAndLanguageNames) {
  const auto load_string = Export<bool (*)(std::uint32_t, wchar_t*, std::uint32_t*, std::uint32_t)>("LoadSetupString");
  const auto load_name = Export<bool (*)(std::uint32_t, std::uint16_t, wchar_t*, std::uint32_t*)>("LoadLanguageName");
  ASSERT_NE(load_string, nullptr);
  ASSERT_NE(load_name, nullptr);

  std::uint32_t size = 0;
  ASSERT_TRUE(load_string(10096, nullptr, &size, 1033));
  const std::wstring english = L"Checking install conditions";
  EXPECT_EQ(size, english.size() + 1);
  std::vector<wchar_t> buffer(size, L'?');
  ASSERT_TRUE(load_string(10096, buffer.data(), &size, 1033));
  EXPECT_EQ(std::wstring(buffer.data()), english);
  // A language without the string gives the English text; an unknown id nothing.
  size = static_cast<std::uint32_t>(buffer.size());
  ASSERT_TRUE(load_string(10096, buffer.data(), &size, 1049));
  EXPECT_EQ(std::wstring(buffer.data()), english);
  size = static_cast<std::uint32_t>(buffer.size());
  EXPECT_FALSE(load_string(9999, buffer.data(), &size, 1033));

  wchar_t name[64] = L"untouched";
  size = 64;
  ASSERT_TRUE(load_name(1031, 1031, name, &size));
  EXPECT_EQ(std::wstring(name), L"Deutsch");
  size = 64;
  ASSERT_TRUE(load_name(0x10000 | 1031, 1033, name, &size));  // only the low 16 bits name the language
  EXPECT_EQ(std::wstring(name), L"German");
  wcscpy(name, L"untouched");
  size = 64;
  EXPECT_FALSE(load_name(1234, 1033, name, &size));
  EXPECT_EQ(std::wstring(name), L"untouched");
}

class RebootRequest : public plx::testing::machine_test {
 protected:
  static std::wstring HomeMarker() { return plx::mervik::test::HomeRebootMarker(); }
  static bool PendingValue() { return plx::mervik::test::UpdatePendingValueSet(); }
  static void SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
};

TEST_F(RebootRequest, WithoutAnInstalledProductNothingIsWritten) {
  EXPECT_FALSE(RequestReboot());
  EXPECT_FALSE(plx::files::file_exists(HomeMarker()));
  EXPECT_FALSE(PendingValue());
}

TEST_F(RebootRequest, TheInstalledProductsSetupFolderGetsTheMarkerUntilTheNextBoot) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductRegistrySubkey().c_str(), 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetText(key, L"ProgramFolder", L"C:\\Program Files\\Dorad\\Vavovorav");
  SetText(key, L"DataFolder", L"C:\\ProgramData\\Dorad\\Vavovorav");
  SetText(key, L"SetupFolder", L"C:\\Setup");
  RegCloseKey(key);
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Setup", nullptr));

  EXPECT_TRUE(RequestReboot());
  // The run state does not know the product as installed: the marker lies in the persistent data folder.
  EXPECT_TRUE(plx::files::file_exists(HomeMarker()));
  EXPECT_TRUE(PendingValue());
  ASSERT_EQ(plx::testing::run_machine_tool("restart"), 0);
  EXPECT_FALSE(plx::files::file_exists(HomeMarker()));
  EXPECT_FALSE(PendingValue());
}

}  // namespace
