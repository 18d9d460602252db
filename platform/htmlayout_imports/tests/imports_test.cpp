// The engine's imports: resolved in "HTMLayout.dll" on first call by the standard search, the delay-load
// failure when the module or an entry is missing, and the library's version resource and hidden symbols.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/errors.h"
#include "platform/htmlayout.h"
#include "platform/htmlayout_imports/delay_load.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "platform/htmlayout/tests/html_test_window.h"
#include "tests/support/machine_fixture.h"

namespace {

using plx::platform::delay_load_failure;
using plx::testing::install_file;

class imports_test : public plx::testing::machine_test {};

TEST_F(imports_test, AMissingModuleRaisesTheDelayLoadFailure) {
  HELEMENT e = nullptr;
  try {
    HTMLayoutCreateElement("p", nullptr, &e);
    FAIL() << "no failure";
  } catch (const delay_load_failure& failure) {
    EXPECT_EQ(failure.module(), "HTMLayout.dll");
    EXPECT_EQ(failure.entry(), "HTMLayoutCreateElement");
    EXPECT_EQ(failure.error(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
}

TEST_F(imports_test, AMissingEntryRaisesTheDelayLoadFailure) {
  // A library of the name that exports nothing of the engine.
  install_file(machine(), PLX_TEST_PLAIN_MODULE, "Windows\\System32\\HTMLayout.dll");
  try {
    HTMLayoutGetRootElement(nullptr, nullptr);
    FAIL() << "no failure";
  } catch (const delay_load_failure& failure) {
    EXPECT_EQ(failure.entry(), "HTMLayoutGetRootElement");
    EXPECT_EQ(failure.error(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
}

TEST_F(imports_test, TheInstalledLibraryServesTheCalls) {
  install_file(machine(), PLX_HTMLAYOUT_DLL, "Windows\\System32\\HTMLayout.dll");
  const HWND window = plx::testing::make_html_window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(plx::testing::load_page(window, "<p #a>text</p>"));
  HMODULE module = GetModuleHandleW(L"HTMLayout.dll");
  ASSERT_NE(module, nullptr) << "loaded by the first call";
  EXPECT_EQ(plx::testing::text_of(plx::testing::root_of(window)), L"text");

  // The library's own definitions stay hidden: its export is not this program's stub.
  FARPROC exported = GetProcAddress(module, "HTMLayoutLoadHtml");
  ASSERT_NE(exported, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(exported), reinterpret_cast<void*>(&HTMLayoutLoadHtml));
  // Styles and updates go through the stubs to the library too.
  const std::string css = "#a { visibility: hidden }";
  EXPECT_TRUE(HTMLayoutSetCSS(window, reinterpret_cast<const BYTE*>(css.data()), static_cast<UINT>(css.size()),
                              nullptr, nullptr));
  EXPECT_TRUE(HTMLayoutUpdateWindow(window));
  HELEMENT a = plx::testing::by_id(plx::testing::root_of(window), L"a");
  EXPECT_FALSE(plx::testing::visible(a));
  EXPECT_EQ(HTMLayoutSetStyleAttribute(a, "visibility", L"visible"), HL_OK);
  EXPECT_EQ(plx::testing::style_value(a, "visibility"), L"visible");
  EXPECT_EQ(HTMLayoutUpdateElement(a, TRUE), HL_OK);
  EXPECT_EQ(HTMLayoutCommitUpdates(window), HL_OK);
  EXPECT_TRUE(HTMLayoutSetOption(window, HL_OPTION_SMOOTH_SCROLL, 0));
  EXPECT_TRUE(HTMLayoutAppendMasterCSS(reinterpret_cast<const BYTE*>(css.data()), static_cast<UINT>(css.size())));

  // Its version resource.
  const wchar_t* path = L"C:\\Windows\\System32\\HTMLayout.dll";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
  LPVOID text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductName", &text, &length));
  EXPECT_STREQ(static_cast<const wchar_t*>(text), L"HTMLayout");
  DestroyWindow(window);
}

}  // namespace
