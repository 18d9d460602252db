// Resources of a type named by text ("HTML_IMG") beside RT_HTML pages, and the neutral lookups that follow
// the thread's UI language (with the fallback to English), on other threads the profile's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "platform/gui/tests/window_test_support.h"
#include "platform/locales/thread_locales.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class ResourceTypes : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    using plx::rc::resource_id;
    std::vector<plx::rc::resource> resources;
    resources.push_back({resource_id::of(u"HTML_IMG"), resource_id::of(u"IMAGES/LOGO.PNG"), 0x409, bytes("logo en")});
    resources.push_back({resource_id::of(u"HTML_IMG"), resource_id::of(u"IMAGES/LOGO.PNG"), 0x40D, bytes("logo he")});
    resources.push_back({resource_id::of(23), resource_id::of(u"IDR_HTM_TEST"), 0x409, bytes("page en")});
    resources.push_back({resource_id::of(23), resource_id::of(u"IDR_HTM_TEST"), 0x407, bytes("page de")});
    resources.push_back({resource_id::of(1), resource_id::of(5), 0x409, bytes("cursor")});
    write_file(machine().host_c("Program Files\\Test\\Pages.dll"), build_pe(resources, true).bytes);
    module_ = LoadLibraryExW(L"C:\\Program Files\\Test\\Pages.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    machine_test::TearDown();
  }

 public:
  std::string found(LPCWSTR name, LPCWSTR type) const {
    const HRSRC r = FindResourceW(module_, name, type);
    if (!r) return "error " + std::to_string(GetLastError());
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module_, r)));
    return std::string(data, SizeofResource(module_, r));
  }

 protected:
  HMODULE module_ = nullptr;
};

TEST_F(ResourceTypes, NeutralLookupsOfNamedAndNumberedTypesFollowTheThreadsUiLanguage) {
  const struct {
    LANGID ui;
    const char* image;
    const char* page;
  } rows[] = {
      {0x409, "logo en", "page en"},
      {0x40D, "logo he", "page en"},  // no Hebrew page: English
      {0x407, "logo en", "page de"},
      {0x40C, "logo en", "page en"},  // neither: English
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ui);
    ASSERT_EQ(SetThreadUILanguage(r.ui), r.ui);
    EXPECT_EQ(found(L"IMAGES/LOGO.PNG", L"HTML_IMG"), r.image);
    EXPECT_EQ(found(L"images/logo.png", L"html_img"), r.image) << "names and types compare without case";
    EXPECT_EQ(found(L"IDR_HTM_TEST", RT_HTML), r.page);
  }
  EXPECT_EQ(found(MAKEINTRESOURCEW(5), RT_CURSOR), "cursor");
  EXPECT_EQ(found(L"IDR_HTM_TEST", L"HTML_IMG"), "error " + std::to_string(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(found(L"IDR_HTM_TEST", RT_RCDATA), "error " + std::to_string(ERROR_RESOURCE_TYPE_NOT_FOUND));

  // Another thread keeps the profile's language (English).
  ASSERT_EQ(SetThreadUILanguage(0x40D), 0x40D);
  struct lookup {
    const ResourceTypes* test;
    std::string image;
    DWORD operator()() {
      image = test->found(L"IMAGES/LOGO.PNG", L"HTML_IMG");
      return 0;
    }
  } other{this, {}};
  const HANDLE thread = start_thread(&other);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(other.image, "logo en");
  EXPECT_EQ(found(L"IMAGES/LOGO.PNG", L"HTML_IMG"), "logo he");
}

}  // namespace
