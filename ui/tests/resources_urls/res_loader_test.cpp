// Lookups of res: URLs over real modules on a machine: the URL-to-name rule, the kinds and their types, the
// order of the module search, the right-to-left mirroring, and loading a resource module into its holder.
#include "ui/resources_urls/res_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/log/tests/recording_logger.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"
#include "ui/resources_urls/resource_module.h"
#include "ui/resources_urls/ui_language.h"
#include "ui/tests/support/ui_test_module.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace {

using plx::ui_testing::k_test_dollar_pages;
using plx::ui_testing::k_test_pages;

const std::string k_sample_en = "<html><body><p style=\"margin-left: 4px\">setup in English</p></body></html>\n";
// What a lookup that found nothing reads as; no resource begins so, so a prefix comparison tells both apart.
const std::string k_none = "<none>";

std::string bytes_of(const ResLoader& loader) {
  if (!loader.Succeeded()) return k_none;
  return std::string(reinterpret_cast<const char*>(loader.Bytes()), loader.Size());
}

class res_loader_test : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    plx::ui_testing::install_ui_modules(machine());
    UiLanguageId = 1033;
  }
  void TearDown() override {
    for (ResourceModule* holder : {&ExtraResourceModule(), &DollarResourceModule(), &BaseResourceModule()})
      holder->Reset();
    UiLanguageId = 1033;
    machine_test::TearDown();
  }
  // Fills `holder` with `module` (null leaves it empty).
  static void load(ResourceModule& holder, const wchar_t* module) {
    if (module) {
      ASSERT_EQ(LoadResourceModule(holder, module), 0u) << plx::platform::to_utf8(module);
    }
  }
};

struct name_case {
  const wchar_t* url;
  unsigned kind;
  const wchar_t* name;  // empty: not looked up
  bool dollar;
  std::string starts;  // how the found bytes begin; k_none: nothing found
};

TEST_F(res_loader_test, TheUrlNamesAnIdrHtmResource) {
  // The dollar module has only the dialog logo; the base module has everything else.
  load(DollarResourceModule(), k_test_dollar_pages);
  load(BaseResourceModule(), k_test_pages);
  const std::vector<name_case> cases = {
      {L"res:sample", kResPage, L"IDR_HTM_SAMPLE", false, k_sample_en},
      {L"res:common.css", kResStyle, L"IDR_HTM_COMMON_CSS", false, "/* The master style sheet"},
      {L"res:images/arrowlit_down.png", kResImage, L"IDR_HTM_IMAGES_ARROWLIT_DOWN_PNG", false, "\x89PNG"},
      {L"res:$img_page_title/dialog_logo.png", kResImage, L"IDR_HTM_IMG_PAGE_TITLE_DIALOG_LOGO_PNG", true, "\x89PNG"},
      // Backslashes and dashes become "_" too, and lower case upper.
      {L"res:Images\\Arrowlit-Down.png", kResImage, L"IDR_HTM_IMAGES_ARROWLIT_DOWN_PNG", false, "\x89PNG"},
      // Six characters are looked up, five are not (IDR_HTM_A exists).
      {L"res:ab", kResPage, L"IDR_HTM_AB", false, "six characters"},
      {L"res:a", kResPage, L"", false, k_none},
      {L"res:$", kResPage, L"", false, k_none},
      {L"res:$a", kResPage, L"IDR_HTM_A", true, "five characters"},
      // The scheme is compared case-sensitively, and at the first character only.
      {L"RES:sample", kResPage, L"", false, k_none},
      {L"Res:sample", kResPage, L"", false, k_none},
      {L" res:sample", kResPage, L"", false, k_none},
      {L"file:sample", kResPage, L"", false, k_none},
      {L"res:missing", kResPage, L"IDR_HTM_MISSING", false, k_none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(c.url));
    const ResLoader loader(c.url, c.kind);
    EXPECT_EQ(loader.Url(), c.url);
    EXPECT_EQ(loader.ResourceName(), c.name);
    EXPECT_EQ(loader.Dollar(), c.dollar);
    EXPECT_EQ(bytes_of(loader).substr(0, c.starts.size()), c.starts);
  }
  const ResLoader null_url(nullptr, kResPage);
  EXPECT_FALSE(null_url.Succeeded());
  EXPECT_EQ(null_url.Url(), L"");
  EXPECT_EQ(null_url.ResourceName(), L"");
}

TEST_F(res_loader_test, TheKindChoosesTheResourceType) {
  load(BaseResourceModule(), k_test_pages);
  struct kind_case {
    const wchar_t* url;
    unsigned kind;
    std::string starts;
  };
  const std::vector<kind_case> cases = {
      {L"res:sample", kResPage, k_sample_en},  // RT_HTML
      {L"res:sample", kResStyle, k_sample_en},  // RT_HTML as well
      {L"res:sample", kResImage, k_none},
      {L"res:sample", kResCursor, k_none},
      {L"res:images/arrowlit_down.png", kResImage, "\x89PNG"},  // "HTML_IMG"
      {L"res:images/arrowlit_down.png", kResPage, k_none},
      {L"res:hand.cur", kResCursor, "cursor with margin-left"},  // RT_CURSOR
      {L"res:hand.cur", kResImage, k_none},
      // A kind without a type (script, and anything else) is never found.
      {L"res:sample", 4, k_none},
      {L"res:hand.cur", 5, k_none},
      {L"res:sample", 0xFFFFFFFFu, k_none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(c.url) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(bytes_of(ResLoader(c.url, c.kind)).substr(0, c.starts.size()), c.starts);
  }
}

TEST_F(res_loader_test, TheModulesAreSearchedExtraDollarBase) {
  // IDR_HTM_ORDER reads "pages module" in the pages module and "dollar module" in the other; only the pages
  // module has IDR_HTM_SAMPLE, only the dollar module the dialog logo.
  const std::string pages = "pages module", dollar = "dollar module";
  struct order_case {
    const wchar_t* extra;
    const wchar_t* dollar_module;
    const wchar_t* base;
    const wchar_t* url;
    unsigned kind;
    std::string expected;
  };
  const std::vector<order_case> cases = {
      {nullptr, k_test_dollar_pages, k_test_pages, L"res:order", kResPage, pages},  // no "$": dollar skipped
      {nullptr, k_test_dollar_pages, k_test_pages, L"res:$order", kResPage, dollar},
      {nullptr, nullptr, k_test_pages, L"res:$order", kResPage, pages},  // no dollar module: base
      {nullptr, k_test_dollar_pages, k_test_pages, L"res:$sample", kResPage, k_sample_en},  // dollar lacks it
      {nullptr, k_test_dollar_pages, k_test_pages, L"res:img_page_title/dialog_logo.png", kResImage, k_none},
      {k_test_dollar_pages, nullptr, k_test_pages, L"res:order", kResPage, dollar},  // extra first
      {k_test_pages, k_test_dollar_pages, k_test_pages, L"res:$order", kResPage, pages},  // extra before dollar
      {k_test_dollar_pages, nullptr, k_test_pages, L"res:sample", kResPage, k_sample_en},  // extra lacks it
      {nullptr, k_test_pages, k_test_dollar_pages, L"res:$sample", kResPage, k_sample_en},
      // An empty base holder means the program, which has no pages.
      {nullptr, nullptr, nullptr, L"res:order", kResPage, k_none},
      {nullptr, k_test_pages, nullptr, L"res:order", kResPage, k_none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(c.url) + " extra " + (c.extra ? plx::platform::to_utf8(c.extra) : "-") +
                 " dollar " + (c.dollar_module ? plx::platform::to_utf8(c.dollar_module) : "-") + " base " +
                 (c.base ? plx::platform::to_utf8(c.base) : "-"));
    load(ExtraResourceModule(), c.extra);
    load(DollarResourceModule(), c.dollar_module);
    load(BaseResourceModule(), c.base);
    EXPECT_EQ(bytes_of(ResLoader(c.url, c.kind)).substr(0, c.expected.size()), c.expected);
    for (ResourceModule* holder : {&ExtraResourceModule(), &DollarResourceModule(), &BaseResourceModule()})
      holder->Reset();
  }
}

// The program's path on the machine (the platform's stand-in for a started program's image path), for as
// long as the scope lives.
class image_path_scope {
 public:
  explicit image_path_scope(const char* path) { ::setenv("DORAD_IMAGE_PATH", path, 1); }
  ~image_path_scope() { ::unsetenv("DORAD_IMAGE_PATH"); }
  image_path_scope(const image_path_scope&) = delete;
  image_path_scope& operator=(const image_path_scope&) = delete;
};

// A loader with its own extra module, searched after the process-wide extra module and before the others.
class own_extra_loader : public ResLoader {
 public:
  own_extra_loader(HMODULE own, const wchar_t* name) : ResLoader(nullptr, kResPage) {
    extra_module_ = own;
    LoadFromModules(false, name, RT_HTML, false);
  }
};

TEST_F(res_loader_test, ALoadersOwnExtraModuleComesAfterTheExtraModule) {
  load(BaseResourceModule(), k_test_pages);
  const HMODULE own = LoadLibraryW(k_test_dollar_pages);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(bytes_of(own_extra_loader(own, L"IDR_HTM_ORDER")), "dollar module");
  EXPECT_EQ(bytes_of(own_extra_loader(own, L"IDR_HTM_SAMPLE")), k_sample_en);  // not there: on to the base
  load(ExtraResourceModule(), k_test_pages);
  EXPECT_EQ(bytes_of(own_extra_loader(own, L"IDR_HTM_ORDER")), "pages module");
  FreeLibrary(own);
}

TEST_F(res_loader_test, PagesAndSheetsAreMirroredForRightToLeftLanguages) {
  load(BaseResourceModule(), k_test_pages);
  // The sheet ends exactly with "margin-right"; a selector holding a word is mirrored as well.
  const std::string sheet =
      "p.margin-left-box { padding-left: 1px; border-right: 2px solid; margin-left: 3px }\n"
      "border-left-color: red; padding-right: 0; margin-right";
  const std::string mirrored =
      "p.margin-right-box { padding-right: 1px; border-left: 2px solid; margin-right: 3px }\n"
      "border-right-color: red; padding-left: 0; margin-left";
  const std::string image = bytes_of(ResLoader(L"res:images/arrowlit_down.png", kResImage));
  ASSERT_NE(image.find("margin-left"), std::string::npos);
  struct mirror_case {
    std::uint16_t language;
    const wchar_t* url;
    unsigned kind;
    std::string expected;
  };
  const std::vector<mirror_case> cases = {
      {1037, L"res:mirror.css", kResStyle, mirrored},
      {1037, L"res:mirror.css", kResPage, mirrored},
      {1025, L"res:mirror.css", kResStyle, mirrored},
      {1056, L"res:mirror.css", kResStyle, mirrored},
      {1065, L"res:mirror.css", kResStyle, mirrored},
      {1033, L"res:mirror.css", kResStyle, sheet},
      {1031, L"res:mirror.css", kResStyle, sheet},
      {1038, L"res:mirror.css", kResStyle, sheet},
      // Pictures and cursors are never mirrored.
      {1037, L"res:images/arrowlit_down.png", kResImage, image},
      {1037, L"res:hand.cur", kResCursor, "cursor with margin-left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(plx::platform::to_utf8(c.url) + " in " + std::to_string(c.language));
    UiLanguageId = c.language;
    EXPECT_EQ(bytes_of(ResLoader(c.url, c.kind)), c.expected);
  }
}

TEST_F(res_loader_test, LoadResourceModuleFillsTheHolderOrWarnsAndKeepsIt) {
  using plx::log::testing::calls_snapshot;
  ResourceModule holder;
  EXPECT_EQ(LoadResourceModule(holder, k_test_pages), 0u);
  ASSERT_NE(holder.Get(), nullptr);
  EXPECT_EQ(holder.Get(), GetModuleHandleW(L"ui_test_pages.dll"));

  // A module that does not load leaves the holder as it was and logs the name it was given.
  const HMODULE before = holder.Get();
  const std::size_t logged = calls_snapshot().size();
  const std::wstring missing = L"C:\\Windows\\System32\\no_such_pages.dll";
  EXPECT_EQ(LoadResourceModule(holder, missing), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(holder.Get(), before);
  const auto after = calls_snapshot();
  ASSERT_EQ(after.size(), logged + 1);
  EXPECT_EQ(after.back().level, 5);
  EXPECT_EQ(after.back().site.substr(0, 7), "plx_ui|");
  EXPECT_EQ(after.back().wide, L"can't load resource " + missing + L" dll");

  // A name without a folder is taken from the folder of the module holding the code (here the program, given
  // a place on the machine as a started program has), not from the search path: "ui_test_pages.dll" lies
  // in the system folder only.
  plx::testing::install_file(machine(), PLX_UI_TEST_DOLLAR_PAGES, "Program Files\\Dorad\\ui_test_dollar_pages.dll");
  const image_path_scope image("C:\\Program Files\\Dorad\\setup.exe");
  EXPECT_EQ(LoadResourceModule(holder, L"ui_test_pages.dll"), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(calls_snapshot().back().wide, L"can't load resource ui_test_pages.dll dll");
  EXPECT_EQ(holder.Get(), before);
  EXPECT_EQ(LoadResourceModule(holder, L"ui_test_dollar_pages.dll"), 0u);
  wchar_t loaded[MAX_PATH] = {};
  GetModuleFileNameW(holder.Get(), loaded, MAX_PATH);
  EXPECT_STREQ(loaded, L"C:\\Program Files\\Dorad\\ui_test_dollar_pages.dll");

  // The new module replaced the old one, which was freed.
  EXPECT_EQ(holder.Get(), GetModuleHandleW(L"ui_test_dollar_pages.dll"));
  EXPECT_EQ(GetModuleHandleW(L"ui_test_pages.dll"), nullptr);
  holder.Reset();
  EXPECT_EQ(GetModuleHandleW(L"ui_test_dollar_pages.dll"), nullptr);

  // A holder that goes frees its module.
  {
    ResourceModule scoped;
    ASSERT_EQ(LoadResourceModule(scoped, k_test_pages), 0u);
    EXPECT_NE(GetModuleHandleW(L"ui_test_pages.dll"), nullptr);
  }
  EXPECT_EQ(GetModuleHandleW(L"ui_test_pages.dll"), nullptr);
}

TEST_F(res_loader_test, TheEngineLibraryCarriesTheMasterStyleSheet) {
  // The stand-in is built from the engine library's own description, which includes the UI's.
  plx::testing::install_file(machine(), PLX_TEST_MERVIK_STANDIN, "Program Files\\Dorad\\Mervik.dll");
  load(DollarResourceModule(), L"C:\\Program Files\\Dorad\\Mervik.dll");
  load(BaseResourceModule(), L"C:\\Program Files\\Dorad\\Mervik.dll");
  const std::string sheet = bytes_of(ResLoader(L"res:common.css", kResStyle));
  EXPECT_NE(sheet.find("html { behavior: accesskeys; }"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("[hidden] { display: none; }"), std::string::npos) << sheet;
  EXPECT_EQ(bytes_of(ResLoader(L"res:$common.css", kResStyle)), sheet);
  EXPECT_EQ(bytes_of(ResLoader(L"res:common.css", kResImage)), k_none);
}

// A German UI language picks the German copy of a page; a language without a copy falls back to English.
class res_loader_language_test : public res_loader_test {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.ui_language = 1031;
    return p;
  }
};

TEST_F(res_loader_language_test, TheResourceLanguageFollowsTheUiLanguage) {
  load(BaseResourceModule(), k_test_pages);
  EXPECT_EQ(bytes_of(ResLoader(L"res:sample", kResPage)),
            "<html><body><p style=\"margin-left: 4px\">Setup auf Deutsch</p></body></html>\n");
  EXPECT_EQ(bytes_of(ResLoader(L"res:order", kResPage)), "pages module");
}

}  // namespace
