// Product id and brand of loaded modules, read from each module's own version resource.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/module_identity/module_brand.h"
#include "base/module_identity/version_resource.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace plx::module_identity;

class module_identity_test : public plx::testing::machine_test {
 protected:
  void TearDown() override {
    for (HMODULE module : loaded_) FreeLibrary(module);
    machine_test::TearDown();
  }

  // Loads the identity test module built with the named description.
  HMODULE load(const std::string& name) {
    const fs::path built = fs::path(PLX_TEST_IDENTITY_DIR) / ("libidentity_" + name + ".so");
    const fs::path target = machine().host_c("Test/identity_" + name + ".dll");
    fs::create_directories(target.parent_path());
    fs::copy_file(built, target, fs::copy_options::overwrite_existing);
    const std::wstring path = L"C:\\Test\\identity_" + std::wstring(name.begin(), name.end()) + L".dll";
    HMODULE module = LoadLibraryW(path.c_str());
    EXPECT_NE(module, nullptr) << name << ": " << GetLastError();
    if (module) loaded_.push_back(module);
    return module;
  }

  struct brand_answer {
    DWORD result;
    DWORD brand;
  };
  brand_answer brand_of(const std::string& name) {
    HMODULE module = load(name);
    auto fn =
        reinterpret_cast<DWORD (*)(DWORD*)>(reinterpret_cast<void (*)()>(GetProcAddress(module, "identity_brand")));
    if (!fn) {
      ADD_FAILURE() << name;
      return {0, 0};
    }
    DWORD brand = 0xAAAA;
    const DWORD result = fn(&brand);
    return {result, brand};
  }

  std::pair<bool, std::string> product_id_of(const std::string& name) {
    HMODULE module = load(name);
    auto fn = reinterpret_cast<bool (*)(char*, std::size_t)>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "identity_product_id")));
    if (!fn) {
      ADD_FAILURE() << name;
      return {};
    }
    char text[256];
    const bool ok = fn(text, sizeof(text));
    return {ok, text};
  }

 private:
  std::vector<HMODULE> loaded_;
};

TEST_F(module_identity_test, BrandFromTheProductIdPrefix) {
  struct brand_case {
    const char* module;
    DWORD result;
    DWORD brand;  // 0xAAAA: left unchanged
  };
  const brand_case cases[] = {
      {"dorad", ERROR_SUCCESS, 0},
      {"dorad_mixed", ERROR_SUCCESS, 0},
      {"xal_upper", ERROR_SUCCESS, 1},
      {"tolvar", ERROR_SUCCESS, 2},
      {"yelda", ERROR_SUCCESS, 3},
      {"pelmor", ERROR_NOT_SUPPORTED, 0xAAAA},
      {"brenna", ERROR_NOT_SUPPORTED, 0xAAAA},
      {"unknown", ERROR_NOT_FOUND, 0xAAAA},
      {"short", ERROR_NOT_FOUND, 0xAAAA},
      {"no_version", ERROR_NOT_FOUND, 0xAAAA},
      {"no_resources", ERROR_NOT_FOUND, 0xAAAA},
      {"empty_version", ERROR_NOT_FOUND, 0xAAAA},
      {"damaged_version", ERROR_NOT_FOUND, 0xAAAA},
  };
  for (const auto& c : cases) {
    const brand_answer answer = brand_of(c.module);
    EXPECT_EQ(answer.result, c.result) << c.module;
    EXPECT_EQ(answer.brand, c.brand) << c.module;
  }
  EXPECT_EQ(GetModuleBrand(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(module_identity_test, ProductIdOfTheCallingModule) {
  struct product_case {
    const char* module;
    bool ok;
    const char* text;
  };
  const product_case cases[] = {
      {"dorad_mixed", true, "DoRaD Test"},
      {"xal_upper", true, "XAL_test"},
      {"no_version", false,
       "Unable to get product id from resources: Unable to determine product identifier from resources!"},
      {"no_resources", false, "Unable to get product id from resources: There is no resource section in module"},
      {"empty_version", false, "Unable to get product id from resources: Resource section is empty"},
      {"damaged_version", false,
       "Unable to get product id from resources: Unable to determine product identifier from resources!"},
  };
  for (const auto& c : cases) {
    const auto [ok, text] = product_id_of(c.module);
    EXPECT_EQ(ok, c.ok) << c.module;
    EXPECT_EQ(text, c.text) << c.module;
  }
}

TEST_F(module_identity_test, VersionStringsAndTheProductIdValueOfAnyModule) {
  HMODULE module = load("tolvar");
  ASSERT_NE(module, nullptr);
  const version_string_result company = FindVersionResourceString(module, L"companyname", false);
  EXPECT_TRUE(company.success);
  EXPECT_EQ(company.text, L"Dorad Labs");
  const version_string_result missing = FindVersionResourceString(module, L"ModuleId", false);
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.text, L"Unable to determine product identifier from resources!");
  const version_string_result allowed = FindVersionResourceString(module, L"ModuleId", true);
  EXPECT_TRUE(allowed.success);
  EXPECT_EQ(allowed.text, L"");

  std::u16string_view value;
  EXPECT_EQ(FindProductIdValue(module, &value), 0);
  EXPECT_EQ(value, u"Tolvar_test");
  EXPECT_EQ(FindProductIdValue(nullptr, &value), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(FindProductIdValue(module, nullptr), STATUS_INVALID_PARAMETER);
  for (const char* name : {"no_version", "no_resources", "empty_version", "damaged_version"}) {
    EXPECT_EQ(FindProductIdValue(load(name), &value), STATUS_NOT_FOUND) << name;
  }
}

}  // namespace
