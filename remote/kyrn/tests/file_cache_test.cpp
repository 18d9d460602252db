// The file cache on the machine's files: a file read once while its write time stays, read again after a new
// write time or a Clear, a deleted file failing although cached, the three JSON kinds, INI files with and
// without their signature, and an encrypted document kept out of the log.
#include "remote/kyrn/files/file_cache_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/files/operations/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/kyrn/registry/kyrn_error.h"
#include "remote/kyrn/registry/object_instances.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/counting_files.h"
#include "remote/kyrn/tests/fixtures/kyrn_fixture.h"
#include "tools/sign/file_signer.h"

PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

class FileCache : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    settings.emplace();
    instances.emplace(ObjectInstancesConfig{&settings->get(), &files_factory});
  }
  void TearDown() override {
    instances.reset();
    settings.reset();
    machine_test::TearDown();
  }

  IFileCacheManager& cache() { return instances->GetFileCacheManager(); }
  int reads() const { return files_factory.files->reads.load(); }
  static void write(const std::wstring& path, const std::string& bytes) {
    files::set_file_content(path, bytes.data(), bytes.size(), files::content_create_always);
  }

  testing::counting_files_factory files_factory;
  std::optional<testing::local_settings> settings;
  std::optional<ObjectInstances> instances;
};

TEST_F(FileCache, AFileIsReadAgainOnlyForANewWriteTimeOrAfterClear) {
  const std::wstring path = L"C:\\KyrnData\\instance.json";
  write(path, R"({"n": 1})");
  EXPECT_EQ(cache().GetJson(path, FileContentKind::Plain).Get()["n"].asInt(), 1);
  EXPECT_EQ(cache().GetJson(path, FileContentKind::Plain).Get()["n"].asInt(), 1);
  EXPECT_EQ(reads(), 1);

  // Same size, same time: the cached value stands; a new time shows the new content.
  write(path, R"({"n": 2})");
  testing::touch(path, 60);
  EXPECT_EQ(cache().GetJson(path, FileContentKind::Plain).Get()["n"].asInt(), 2);
  EXPECT_EQ(reads(), 2);

  // A copy is handed out: changing it leaves the cache as it was.
  cache().GetJson(path, FileContentKind::Plain).Get()["n"] = 7;
  EXPECT_EQ(cache().GetJson(path, FileContentKind::Plain).Get()["n"].asInt(), 2);
  EXPECT_EQ(reads(), 2);

  cache().Clear();
  EXPECT_EQ(cache().GetJson(path, FileContentKind::Plain).Get()["n"].asInt(), 2);
  EXPECT_EQ(reads(), 3);

  // Gone from the disk: every call fails although the entry is cached.
  ASSERT_TRUE(DeleteFileW(path.c_str()));
  for (int i = 0; i < 2; ++i) {
    testing::expect_error([&] { cache().GetJson(path, FileContentKind::Plain); }, ERROR_FILE_NOT_FOUND,
                 "Failed to get file write time 'C:\\KyrnData\\instance.json'");
  }
}

TEST_F(FileCache, JsonKindsAndMalformedFiles) {
  const std::wstring path = L"C:\\KyrnData\\kinds.json";
  write(path, R"({"plain": true})");
  // Any kind other than 1 and 2 is plain.
  EXPECT_TRUE(cache().GetJson(path, static_cast<FileContentKind>(5)).Get()["plain"].asBool());

  const std::wstring empty = L"C:\\KyrnData\\empty.json";
  write(empty, "");
  testing::expect_error([&] { cache().GetJson(empty, FileContentKind::Plain); }, 13, "Empty file: C:\\KyrnData\\empty.json");

  const std::wstring broken = L"C:\\KyrnData\\broken.json";
  write(broken, "{broken");
  try {
    cache().GetJson(broken, FileContentKind::Plain);
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to parse data {broken, errors ", 0), 0u) << e.what();
  }
  // A JWS read verifies: text that is no JWS fails and nothing is cached.
  testing::expect_error([&] { cache().GetJson(path, FileContentKind::SignedJws); }, -1,
               "JWS verification failed using all available root certificates.");
}

TEST_F(FileCache, AnEncryptedDocumentIsReadButNeverLoggedInTheClear) {
  const std::string secret = R"({"token":"s3cr3t-value-0042"})";
  const auto blob = instances->GetLocalEncryption().Encrypt(secret.data(), secret.size());
  const std::string sealed(static_cast<const char*>(blob.data), blob.size);
  LocalFree(blob.data);
  const std::wstring path = L"C:\\KyrnData\\brandcfg.stg";
  write(path, sealed);
  EXPECT_EQ(cache().GetJson(path, FileContentKind::Encrypted).Get()["token"].asString(), "s3cr3t-value-0042");

  // Not valid JSON once decrypted: the error names no plaintext either.
  const std::string bad = "not json s3cr3t-value-0042";
  const auto bad_blob = instances->GetLocalEncryption().Encrypt(bad.data(), bad.size());
  write(path, std::string(static_cast<const char*>(bad_blob.data), bad_blob.size));
  LocalFree(bad_blob.data);
  testing::touch(path, 60);
  try {
    cache().GetJson(path, FileContentKind::Encrypted);
    ADD_FAILURE();
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(std::string(e.what()).find("s3cr3t"), std::string::npos) << e.what();
  }
  bool logged_read = false;
  for (const auto& call : log::testing::calls_snapshot()) {
    EXPECT_EQ(call.text.find("s3cr3t"), std::string::npos) << call.text;
    logged_read = logged_read || call.text.find("brandcfg.stg") != std::string::npos;
  }
  EXPECT_TRUE(logged_read);
}

TEST_F(FileCache, IniFilesWithAndWithoutTheirSignature) {
  const std::wstring path = L"C:\\KyrnData\\policy.def";
  const std::string good = testing::signed_text("[Policy]\r\nAllowOffers=0\r\n");
  write(path, good);
  const auto document = cache().GetIni(path, true);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->find_section_or_null(L"Policy")->get_string(L"AllowOffers", L""), L"0");
  EXPECT_EQ(cache().GetIni(path, true), document);  // shared, not read again
  EXPECT_EQ(reads(), 1);

  std::string changed = good;
  changed[9] ^= 0x01;
  write(path, changed);
  testing::touch(path, 60);
  testing::expect_error([&] { cache().GetIni(path, true); }, 323, "Signature Verification Failed");

  const std::wstring empty = L"C:\\KyrnData\\empty.def";
  write(empty, "");
  testing::expect_error([&] { cache().GetIni(empty, true); }, 13, "Signature is missing for policy file");
  const auto blank = cache().GetIni(empty, false);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->find_section_or_null(L"Policy"), nullptr);

  // An unsigned file read without the check does not answer a later caller that requires it (mend).
  const std::wstring plain = L"C:\\KyrnData\\plain.def";
  write(plain, "[Policy]\r\nAllowOffers=1\r\n");
  ASSERT_TRUE(cache().GetIni(plain, false));
  testing::expect_error([&] { cache().GetIni(plain, true); }, 323, "Signature Verification Failed");
}

TEST_F(FileCache, OnePathReadAsBothFormsGivesEachItsOwn) {
  // A path read as INI first has no JSON form yet, and the other way round.
  const std::wstring path = L"C:\\KyrnData\\both.txt";
  write(path, "{}");
  ASSERT_TRUE(cache().GetIni(path, false));
  EXPECT_TRUE(cache().GetJson(path, FileContentKind::Plain).Get().isObject());
  const std::wstring other = L"C:\\KyrnData\\other.txt";
  write(other, R"({"a": 1})");
  EXPECT_EQ(cache().GetJson(other, FileContentKind::Plain).Get()["a"].asInt(), 1);
  EXPECT_TRUE(cache().GetIni(other, false));
}

}  // namespace
}  // namespace plx::kyrn
