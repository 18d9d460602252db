// The loader bridge against a stand-in "loadrim.dll": loads and frees through it and its unloading after the
// last free; without it, plain loads and the refusal of module-framework libraries; absolute paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/modules/modules.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "system/processes/modules/dll_loader.h"
#include "tests/support/machine_fixture.h"

namespace plx::dll_loader::impl {
namespace {

class DllLoader : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    // The engine's folder is C:\Dorad (read once per process, the same in every test).
    ::setenv("DORAD_IMAGE_PATH", "C:\\Dorad\\Mervik.dll", 1);
  }
  void TearDown() override {
    ::unsetenv("DORAD_IMAGE_PATH");
    machine_test::TearDown();
  }
  void Install(const char* host_file, const std::string& relative) {
    plx::testing::install_file(machine(), host_file, relative);
  }
  static bool Loaded(const wchar_t* name) { return GetModuleHandleW(name) != nullptr; }
  // A counter of the loaded stand-in.
  static int LoaderCalls(const char* counter) {
    auto read = reinterpret_cast<int (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"loadrim.dll"), counter)));
    return read ? read() : -1;
  }
};

TEST_F(DllLoader, TheLoaderIsFreedAfterTheLastModuleLoadedThroughIt) {
  Install(PLX_TEST_LOADRIM_MODULE, "Dorad/loadrim.dll");
  Install(PLX_TEST_PLAIN_MODULE, "Dorad/plain.dll");
  Install(PLX_TEST_FRAMEWORK_MODULE, "Dorad/framework.dll");
  // Through the loader a module of the module framework is welcome.
  HMODULE first = LoadDll(L"C:\\Dorad\\framework.dll");
  HMODULE second = LoadDll(L"C:\\Dorad\\plain.dll");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(LoaderCalls("loadrim_loads"), 2);
  EXPECT_TRUE(FreeDll(first));
  EXPECT_FALSE(Loaded(L"framework.dll"));
  ASSERT_TRUE(Loaded(L"loadrim.dll")) << "one module still uses the loader";
  EXPECT_EQ(LoaderCalls("loadrim_frees"), 1);
  EXPECT_TRUE(FreeDll(second));
  EXPECT_FALSE(Loaded(L"plain.dll"));
  EXPECT_FALSE(Loaded(L"loadrim.dll"));
  // Nothing accounts for a further free.
  EXPECT_THROW(FreeDll(second), exceptions::error);
}

TEST_F(DllLoader, TheLoaderIsFoundBesideTheModuleAndAFailedLoadGivesBackItsUse) {
  Install(PLX_TEST_LOADRIM_MODULE, "App/loadrim.dll");
  Install(PLX_TEST_PLAIN_MODULE, "App/plain.dll");
  EXPECT_EQ(LoadDll(L"C:\\App\\missing.dll"), nullptr);
  EXPECT_FALSE(Loaded(L"loadrim.dll")) << "a failed load holds no use";
  HMODULE module = LoadDll(L"C:\\App\\plain.dll");
  ASSERT_TRUE(module);
  EXPECT_EQ(LoaderCalls("loadrim_loads"), 1);
  EXPECT_TRUE(FreeDll(module));
  EXPECT_FALSE(Loaded(L"loadrim.dll"));
}

TEST_F(DllLoader, WithoutTheLoaderPlainModulesLoadAndFrameworkModulesAreRefused) {
  Install(PLX_TEST_PLAIN_MODULE, "Dorad/plain.dll");
  Install(PLX_TEST_FRAMEWORK_MODULE, "Dorad/framework.dll");
  EXPECT_EQ(LoadDll(L"\\framework.dll"), nullptr);
  EXPECT_FALSE(Loaded(L"framework.dll")) << "a refused module is freed";
  HMODULE module = LoadDll(L"\\plain.dll");
  ASSERT_TRUE(module);
  EXPECT_TRUE(Loaded(L"C:\\Dorad\\plain.dll"));
  EXPECT_TRUE(FreeDll(module));
  EXPECT_FALSE(Loaded(L"plain.dll"));
  // A freed plain load is forgotten: a second free is no plain free of a stale handle.
  EXPECT_THROW(FreeDll(module), exceptions::error);
  EXPECT_EQ(LoadDll(L"C:\\Dorad\\missing.dll"), nullptr);
}

TEST_F(DllLoader, ALoaderWithoutItsExportsLoadsNothing) {
  Install(PLX_TEST_PLAIN_MODULE, "Dorad/loadrim.dll");
  Install(PLX_TEST_PLAIN_MODULE, "Dorad/plain.dll");
  EXPECT_EQ(LoadDll(L"C:\\Dorad\\plain.dll"), nullptr);
  EXPECT_FALSE(Loaded(L"plain.dll"));
  EXPECT_FALSE(Loaded(L"loadrim.dll")) << "the refused loader is not kept";
  try {
    LoadLoader(L"C:\\Dorad\\plain.dll");
    ADD_FAILURE() << "no error";
  } catch (const exceptions::error& e) {
    EXPECT_EQ(std::string(e.what()), std::string("loadrim.dll does not contain '") + load_dll_export + "' procedure.");
  }
  try {
    std::filesystem::remove(machine().host_c("Dorad/loadrim.dll"));
    LoadLoader(L"");
    ADD_FAILURE() << "no error";
  } catch (const cannot_load_loader& e) {
    EXPECT_STREQ(e.what(), "Cannot load 'loadrim.dll'");
    EXPECT_EQ(e.code(), -1);
  }
}

TEST_F(DllLoader, RelativePathsGetTheEnginesFolderInFront) {
  struct Case {
    const wchar_t* path;
    const wchar_t* absolute;
  } cases[] = {
      {L"C:\\x\\a.dll", L"C:\\x\\a.dll"},
      {L"z:a.dll", L"z:a.dll"},
      {L"\\\\server\\share\\a.dll", L"\\\\server\\share\\a.dll"},
      {L"\\sub\\a.dll", L"C:\\Dorad\\sub\\a.dll"},
      {L"a.dll", L"C:\\Dorada.dll"},
      {L"1:\\a.dll", L"C:\\Dorad1:\\a.dll"},
      {L"\\", L"C:\\Dorad\\"},
      {L"", L"C:\\Dorad"},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeAbsolutePath(c.path), c.absolute) << c.path;
}

}  // namespace
}  // namespace plx::dll_loader::impl
