// The permanent storage: three copies written, lost ones repaired from the others, a value planted in one copy
// outvoted by the two that agree, links in the file copy's place not followed, and the failures that do and do
// not fail a store. Also the machine id's lengths.
#include "products/device/permanent_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/base/wide.h"
#include "products/device/midex.h"
#include "tests/support/machine_fixture.h"

namespace plx {
namespace {

constexpr permanent_storage_key kKey = {L"machine-name", L"classes-name", L"file-name"};

class PermanentStorage : public testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    storage = permanent_storage::factory().Create(nullptr);
  }
  std::wstring machine_copy() { return read(HKEY_LOCAL_MACHINE, permanent_storage::kMachineKey, kKey.machine_value); }
  std::wstring classes_copy() { return read(HKEY_CLASSES_ROOT, permanent_storage::kClassesKey, kKey.classes_value); }
  static std::wstring read(HKEY root, const wchar_t* key, const wchar_t* name) {
    std::wstring text;
    return registry.GetString(root, key, name, text, 0) == 0 ? text : L"<none>";
  }
  std::filesystem::path host_file() const {
    return machine().host_c(
        "Windows/System32/config/systemprofile/AppData/Local/"
        "1D0EC6DE-4A80-4CC3-A335-E6E41C951198/file-name");
  }
  std::string file_bytes() const {
    std::ifstream in(host_file(), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<none>";
  }
  void write_file(const std::wstring& value) const {
    const auto bytes = platform::to_utf16le(value);
    std::ofstream(host_file(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::string utf16(const std::wstring& value) {
    const auto bytes = platform::to_utf16le(value);
    return std::string(bytes.begin(), bytes.end());
  }

  static inline registry::CRegistryWrapper registry;
  std::unique_ptr<permanent_storage_intf> storage;
};

TEST_F(PermanentStorage, StoreWritesThreeCopiesAndTheFileLiesInTheWindowsFolder) {
  EXPECT_EQ(permanent_storage::file_folder(),
            L"C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local\\1D0EC6DE-4A80-4CC3-A335-E6E41C951198");
  storage->Store(kKey, L"value \U0001F600");
  EXPECT_EQ(machine_copy(), L"value \U0001F600");
  EXPECT_EQ(classes_copy(), L"value \U0001F600");
  EXPECT_EQ(file_bytes(), utf16(L"value \U0001F600"));
  EXPECT_EQ(storage->Load(kKey, L"default"), L"value \U0001F600");
  EXPECT_EQ(storage->Load({L"a", L"b", L"c"}, L"default"), L"default");
}

TEST_F(PermanentStorage, ALostCopyIsRepairedFromTheOthers) {
  storage->Store(kKey, L"kept");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, permanent_storage::kMachineKey, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, kKey.machine_value), ERROR_SUCCESS);
  RegCloseKey(key);
  std::filesystem::remove(host_file());
  EXPECT_EQ(storage->Load(kKey, L"default"), L"kept");
  EXPECT_EQ(machine_copy(), L"kept");
  EXPECT_EQ(file_bytes(), utf16(L"kept"));
}

TEST_F(PermanentStorage, AValueOnlyInTheFileIsWrittenToBothKeys) {
  std::filesystem::create_directories(host_file().parent_path());
  write_file(L"from file");
  EXPECT_EQ(storage->Load(kKey, L"default"), L"from file");
  EXPECT_EQ(machine_copy(), L"from file");
  EXPECT_EQ(classes_copy(), L"from file");
}

TEST_F(PermanentStorage, AValuePlantedInOneCopyDoesNotWin) {
  storage->Store(kKey, L"genuine");
  write_file(L"planted");
  EXPECT_EQ(storage->Load(kKey, L"default"), L"genuine");
  EXPECT_EQ(file_bytes(), utf16(L"genuine"));  // outvoted and rewritten

  ASSERT_EQ(
      registry.SetString(HKEY_LOCAL_MACHINE, permanent_storage::kMachineKey, kKey.machine_value, L"planted", REG_SZ, 0),
      0);
  EXPECT_EQ(storage->Load(kKey, L"default"), L"genuine");
  EXPECT_EQ(machine_copy(), L"genuine");

  // Without a majority the machine copy is taken and the others stay as they are.
  ASSERT_EQ(
      registry.SetString(HKEY_CLASSES_ROOT, permanent_storage::kClassesKey, kKey.classes_value, L"second", REG_SZ, 0),
      0);
  write_file(L"third");
  EXPECT_EQ(storage->Load(kKey, L"default"), L"genuine");
  EXPECT_EQ(classes_copy(), L"second");
  EXPECT_EQ(file_bytes(), utf16(L"third"));
}

TEST_F(PermanentStorage, AnEmptyValueLeavesAnEmptyFileWhichAloneGivesTheDefault) {
  storage->Store(kKey, L"");
  EXPECT_EQ(file_bytes(), "");
  EXPECT_EQ(storage->Load(kKey, L"default"), L"");
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}) {
    const wchar_t* path = root == HKEY_LOCAL_MACHINE ? permanent_storage::kMachineKey : permanent_storage::kClassesKey;
    ASSERT_EQ(RegDeleteTreeW(root, path), ERROR_SUCCESS);
  }
  EXPECT_EQ(storage->Load(kKey, L"default"), L"default");
  write_file(L"x");
  std::filesystem::resize_file(host_file(), 3);  // an odd size is no value
  EXPECT_EQ(storage->Load(kKey, L"default"), L"default");
}

TEST_F(PermanentStorage, ALinkInPlaceOfTheFileIsNotFollowed) {
  std::filesystem::create_directories(host_file().parent_path());
  const auto elsewhere = machine().host_c("Users/Public/target");
  std::filesystem::create_directories(elsewhere.parent_path());
  std::ofstream(elsewhere, std::ios::binary) << utf16(L"from the link");
  std::filesystem::create_symlink(elsewhere, host_file());
  EXPECT_EQ(storage->Load(kKey, L"default"), L"default");
  storage->Store(kKey, L"stored");
  EXPECT_FALSE(std::filesystem::is_symlink(host_file()));
  EXPECT_EQ(file_bytes(), utf16(L"stored"));
  std::ifstream in(elsewhere, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), utf16(L"from the link"));
}

// Registry writes fail for the roots the test chooses.
class refusing_registry final : public registry::CRegistryWrapper {
 public:
  explicit refusing_registry(bool machine, bool classes) : machine_(machine), classes_(classes) {}
  LONG SetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& text, DWORD type,
                 REGSAM view) override {
    if ((root == HKEY_LOCAL_MACHINE && machine_) || (root == HKEY_CLASSES_ROOT && classes_)) return ERROR_ACCESS_DENIED;
    return CRegistryWrapper::SetString(root, path, name, text, type, view);
  }

 private:
  bool machine_, classes_;
};

class storage_with_registry final : public permanent_storage {
 public:
  storage_with_registry(bool machine, bool classes) : permanent_storage(nullptr), machine_(machine), classes_(classes) {
    CreateComponents();
  }
  std::shared_ptr<registry::IRegistryWrapper> CreateRegistryWrapper() const override {
    return std::make_shared<refusing_registry>(machine_, classes_);
  }

 private:
  bool machine_, classes_;
};

TEST_F(PermanentStorage, StoreFailsOnlyWhenNeitherKeyIsWritten) {
  storage_with_registry no_machine(true, false);
  EXPECT_NO_THROW(no_machine.Store(kKey, L"user"));
  EXPECT_EQ(machine_copy(), L"<none>");
  EXPECT_EQ(classes_copy(), L"user");
  EXPECT_EQ(file_bytes(), utf16(L"user"));

  storage_with_registry none(true, true);
  try {
    none.Store(kKey, L"again");
    ADD_FAILURE();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), ERROR_ACCESS_DENIED);
    EXPECT_STREQ(e.what(), "Permanent storage - failed to store data to HKCU.");
  }
}

TEST_F(PermanentStorage, KeysWithoutANameAreRefused) {
  for (const permanent_storage_key& key :
       {permanent_storage_key{nullptr, L"b", L"c"}, permanent_storage_key{L"a", L"b", nullptr}}) {
    try {
      storage->Load(key, L"");
      ADD_FAILURE();
    } catch (const exceptions::error& e) {
      EXPECT_EQ(e.code(), 87);
      EXPECT_STREQ(e.what(), "PSK contains null");
    }
  }
}

TEST(Midex, LengthsOtherThan16And32AreRefused) {
  try {
    utils::midex_factory().CreateMidex()->Get(2, 20, nullptr);
    ADD_FAILURE();
  } catch (const exceptions::error& e) {
    EXPECT_EQ(e.code(), 87);
    EXPECT_STREQ(e.what(), "Unsupported midex length: 20");
  }
}

}  // namespace
}  // namespace plx
