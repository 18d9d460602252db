#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/modules/resources.h"
#include "platform/modules/tests/modules/fixture_resources.h"
#include "platform/modules/tests/modules/installed_module.h"
#include "platform/modules/tests/modules/pe_writer.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::testing;

// The same resources in each kind of image: our ELF module (loaded as code or as a data file) and PE files.
enum class kind { elf_code, elf_data, pe32, pe32_plus };

struct opened {
  HMODULE module;
  std::wstring path;
  const char* label;
};

class Resources : public machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    install_file(machine(), PLX_TEST_CORE_MODULE, "Program Files\\Test\\AcsCore.dll");
    write_file(machine().host_c("Program Files\\Test\\Pe32.dll"), build_pe(fixture_resources(), false).bytes);
    write_file(machine().host_c("Program Files\\Test\\Pe64.dll"), build_pe(fixture_resources(), true).bytes);
  }
  void TearDown() override {
    for (HMODULE m : loaded_) FreeLibrary(m);
    machine_test::TearDown();
  }

  std::vector<opened> all_kinds() {
    std::vector<opened> out;
    for (kind k : {kind::elf_code, kind::elf_data, kind::pe32, kind::pe32_plus}) out.push_back(open(k));
    return out;
  }

  opened open(kind k) {
    const wchar_t* path = k == kind::pe32        ? L"C:\\Program Files\\Test\\Pe32.dll"
                          : k == kind::pe32_plus ? L"C:\\Program Files\\Test\\Pe64.dll"
                                                 : L"C:\\Program Files\\Test\\AcsCore.dll";
    const char* label = k == kind::elf_code ? "ELF" : k == kind::elf_data ? "ELF data file"
                        : k == kind::pe32   ? "PE32" : "PE32+";
    HMODULE m = k == kind::elf_code ? LoadLibraryW(path) : LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(m, nullptr) << label << " " << GetLastError();
    loaded_.push_back(m);
    return {m, path, label};
  }

 private:
  std::vector<HMODULE> loaded_;
};

TEST_F(Resources, FindLoadLockAndSize) {
  for (const auto& img : all_kinds()) {
    SCOPED_TRACE(img.label);
    struct row {
      LPCWSTR type;
      LPCWSTR name;
    };
    for (const row r : {row{L"PAYLOAD", MAKEINTRESOURCEW(101)}, row{L"payload", L"#101"},
                        row{RT_RCDATA, L"config"}, row{L"#10", L"CONFIG"}}) {
      HRSRC found = FindResourceW(img.module, r.name, r.type);
      ASSERT_NE(found, nullptr) << GetLastError();
      ASSERT_EQ(SizeofResource(img.module, found), std::strlen(k_payload));
      const void* bytes = LockResource(LoadResource(img.module, found));
      ASSERT_NE(bytes, nullptr);
      EXPECT_EQ(std::memcmp(bytes, k_payload, std::strlen(k_payload)), 0);
    }
    EXPECT_NE(FindResourceExW(img.module, L"PAYLOAD", MAKEINTRESOURCEW(101), 0x409), nullptr);

    struct miss {
      LPCWSTR type;
      LPCWSTR name;
      WORD language;
      DWORD error;
    };
    const miss misses[] = {
        {L"NOTYPE", MAKEINTRESOURCEW(101), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEW(99), MAKEINTRESOURCEW(1), 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {L"PAYLOAD", MAKEINTRESOURCEW(102), 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {L"PAYLOAD", L"#1010", 0, ERROR_RESOURCE_NAME_NOT_FOUND},
        {L"PAYLOAD", MAKEINTRESOURCEW(101), 0x40C, ERROR_RESOURCE_LANG_NOT_FOUND},
        {RT_RCDATA, L"CONFIG", 0x409, ERROR_RESOURCE_LANG_NOT_FOUND},
    };
    for (const auto& m : misses) {
      SetLastError(0);
      EXPECT_EQ(FindResourceExW(img.module, m.type, m.name, m.language), nullptr);
      EXPECT_EQ(GetLastError(), m.error);
    }
  }
}

TEST_F(Resources, ModulesWithoutResources) {
  install_file(machine(), PLX_TEST_PLAIN_MODULE, "Program Files\\Test\\Plain.dll");
  write_file(machine().host_c("Program Files\\Test\\Empty.dll"), build_pe({}, true).bytes);
  for (DWORD flags : {0u, LOAD_LIBRARY_AS_DATAFILE}) {
    for (const wchar_t* path : {L"C:\\Program Files\\Test\\Plain.dll", L"C:\\Program Files\\Test\\Empty.dll"}) {
      if (flags == 0 && std::wstring(path).find(L"Empty") != std::wstring::npos) continue;
      HMODULE m = LoadLibraryExW(path, nullptr, flags);
      ASSERT_NE(m, nullptr) << path;
      EXPECT_EQ(FindResourceW(m, MAKEINTRESOURCEW(1), RT_VERSION), nullptr);
      EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND) << path;
      wchar_t buf[8];
      EXPECT_EQ(LoadStringW(m, 1, buf, 8), 0);
      EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
      FreeLibrary(m);
    }
  }
  EXPECT_EQ(GetFileVersionInfoSizeW(L"C:\\Program Files\\Test\\Plain.dll", nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST_F(Resources, LoadStringCopiesOrPointsAtTheString) {
  for (const auto& img : all_kinds()) {
    SCOPED_TRACE(img.label);
    struct row {
      UINT id;
      std::wstring text;
    };
    const row rows[] = {{1, L"Hello"}, {2, k_string_2}, {17, L"Block two"}};
    for (const auto& r : rows) {
      wchar_t buf[64];
      EXPECT_EQ(LoadStringW(img.module, r.id, buf, 64), static_cast<int>(r.text.size())) << r.id;
      EXPECT_EQ(std::wstring(buf), r.text);
      // Size 0: a read-only pointer to the counted string, which is not terminated in general.
      LPCWSTR direct = nullptr;
      EXPECT_EQ(LoadStringW(img.module, r.id, reinterpret_cast<LPWSTR>(&direct), 0),
                static_cast<int>(r.text.size()));
      ASSERT_NE(direct, nullptr);
      EXPECT_EQ(std::wstring(direct, r.text.size()), r.text);
    }
    // Truncation keeps size - 1 characters; a character outside the BMP is one character here.
    wchar_t small[7];
    std::wmemset(small, L'#', 7);
    EXPECT_EQ(LoadStringW(img.module, 2, small, 7), 6);
    EXPECT_EQ(std::wstring(small), k_string_2.substr(0, 6));
    wchar_t one[1] = {L'#'};
    EXPECT_EQ(LoadStringW(img.module, 1, one, 1), 0);
    EXPECT_EQ(one[0], L'\0');

    for (UINT missing : {3u, 18u, 16u, 40u, 0x10001u}) {
      wchar_t buf[8] = {L'#'};
      EXPECT_EQ(LoadStringW(img.module, missing, buf, 8), 0) << missing;
      EXPECT_EQ(buf[0], L'\0') << missing;
    }
  }
}

struct language_case {
  WORD ui_language;
  const wchar_t* string_1;
  const wchar_t* string_17;
};

class ResourceLanguages : public Resources, public ::testing::WithParamInterface<language_case> {
 protected:
  plx::platform::machine_profile profile() const override {
    plx::platform::machine_profile p;
    p.ui_language = GetParam().ui_language;
    return p;
  }
};

TEST_P(ResourceLanguages, NeutralLookupsFollowTheUiLanguage) {
  for (const auto& img : all_kinds()) {
    SCOPED_TRACE(img.label);
    wchar_t buf[32];
    LoadStringW(img.module, 1, buf, 32);
    EXPECT_STREQ(buf, GetParam().string_1);
    LoadStringW(img.module, 17, buf, 32);  // only in English: the fallback
    EXPECT_STREQ(buf, GetParam().string_17);
  }
}

INSTANTIATE_TEST_SUITE_P(Ui, ResourceLanguages,
                         ::testing::Values(language_case{0x409, L"Hello", L"Block two"},
                                           language_case{0x407, L"Hallo", L"Block two"},
                                           language_case{0x40C, L"Hello", L"Block two"}),
                         [](const auto& info) { return "ui_" + std::to_string(info.param.ui_language); });

TEST_F(Resources, VersionInfoRoundTrip) {
  for (const auto& img : all_kinds()) {
    SCOPED_TRACE(img.label);
    DWORD handle = 99;
    const DWORD size = GetFileVersionInfoSizeW(img.path.c_str(), &handle);
    ASSERT_GT(size, 0u) << GetLastError();
    EXPECT_EQ(handle, 0u);
    std::vector<std::uint8_t> block(size);
    EXPECT_FALSE(GetFileVersionInfoW(img.path.c_str(), 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetFileVersionInfoW(img.path.c_str(), 0, size, block.data()));
    // A copy of the block works as well: nothing in it points outside itself.
    const std::vector<std::uint8_t> copy = block;
    block.assign(block.size(), 0);

    void* value = nullptr;
    UINT len = 0;
    for (const wchar_t* root : {L"\\", L""}) {
      ASSERT_TRUE(VerQueryValueW(copy.data(), root, &value, &len));
      ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
      VS_FIXEDFILEINFO fixed;
      std::memcpy(&fixed, value, sizeof fixed);
      EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
      EXPECT_EQ(fixed.dwFileVersionMS, k_file_version_ms);
      EXPECT_EQ(fixed.dwFileVersionLS, k_file_version_ls);
      EXPECT_EQ(fixed.dwProductVersionMS, k_product_version_ms);
      EXPECT_EQ(fixed.dwProductVersionLS, 0u);
      EXPECT_EQ(fixed.dwFileType, 2u);
    }

    ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", &value, &len));
    ASSERT_EQ(len, 8u);
    WORD pairs[4];
    std::memcpy(pairs, value, 8);
    EXPECT_EQ(pairs[0], 0x409);
    EXPECT_EQ(pairs[1], 1200);
    EXPECT_EQ(pairs[2], 0x407);
    EXPECT_EQ(pairs[3], 1200);

    struct row {
      const wchar_t* query;
      std::wstring text;
    };
    const row rows[] = {
        {L"\\StringFileInfo\\040904B0\\ProductName", k_product_name},
        {L"\\stringfileinfo\\040904b0\\PRODUCTNAME", k_product_name},
        {L"\\StringFileInfo\\040904B0\\FileDescription", k_description},
        {L"\\StringFileInfo\\040904B0\\CompanyName", L"Dorad Labs"},
        {L"\\StringFileInfo\\040704B0\\ProductName", L"Acs Kern"},
    };
    for (const auto& r : rows) {
      ASSERT_TRUE(VerQueryValueW(copy.data(), r.query, &value, &len)) << r.query;
      EXPECT_EQ(len, r.text.size() + 1) << r.query;  // characters, with the terminator
      EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), r.text) << r.query;
    }
    for (const wchar_t* missing : {L"\\StringFileInfo\\040904B0\\Comments", L"\\StringFileInfo\\041104B0\\ProductName",
                                   L"\\Nothing", L"\\VarFileInfo\\Translation\\More"}) {
      EXPECT_FALSE(VerQueryValueW(copy.data(), missing, &value, &len)) << missing;
    }
  }
}

TEST_F(Resources, VersionInfoErrors) {
  std::ofstream(machine().host_c("Program Files\\Test\\readme.txt")) << "plain text";
  write_file(machine().host_c("Program Files\\Test\\NoVersion.dll"),
             build_pe({{plx::rc::resource_id::of(10), plx::rc::resource_id::of(1), 0x409, {1, 2, 3}}}, false).bytes);
  struct row {
    const wchar_t* path;
    DWORD error;
  };
  const row rows[] = {
      {L"C:\\Program Files\\Test\\Missing.dll", ERROR_FILE_NOT_FOUND},
      {L"C:\\No\\Such\\Dir\\x.dll", ERROR_PATH_NOT_FOUND},
      {L"C:\\Program Files\\Test\\readme.txt", ERROR_BAD_EXE_FORMAT},
      {L"C:\\Program Files\\Test\\NoVersion.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
  };
  for (const auto& r : rows) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeW(r.path, nullptr), 0u) << r.path;
    EXPECT_EQ(GetLastError(), r.error) << r.path;
    std::vector<std::uint8_t> block(4096);
    EXPECT_FALSE(GetFileVersionInfoW(r.path, 0, 4096, block.data())) << r.path;
    EXPECT_EQ(GetLastError(), r.error) << r.path;
  }
}

TEST_F(Resources, TheProgramsOwnResources) {
  wchar_t buf[64];
  EXPECT_EQ(LoadStringW(nullptr, 7, buf, 64), 16);
  EXPECT_STREQ(buf, L"From the program");
  EXPECT_EQ(LoadStringW(GetModuleHandleW(nullptr), 7, buf, 64), 16);
  EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
}

}  // namespace
