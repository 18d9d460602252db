// The two storages of instance documents on the machine's files: a missing file, the cache kept while the
// write time stays, the encrypted application copy written and deleted, the installer's signed file read
// through its JWS check and never written, and unusable files reading as null documents.
#include "remote/kyrn/instance/product_instance_storage.h"

#include <gtest/gtest.h>

#include "base/files/operations/file_content.h"
#include "base/helpers/file_content.h"
#include "base/log/tests/recording_logger.h"
#include "platform/windows.h"
#include "remote/kyrn/json_text.h"
#include "remote/kyrn/tests/fixtures/branding_fixture.h"
#include "remote/kyrn/tests/fixtures/kyrn_pki_fixture.h"

// Exercises the application and installer storages of one registry against files on the test
// machine. The application side is a round trip: save, decrypt independently, read back, then
// delete. The installer side starts from a signed document the test writes itself and must leave
// it untouched. Reads return shared objects, so comparing pointers tells a cached answer from a
// fresh read, and the log tells why a document came back null.
PLX_TEST_RECORDING_LOG_MODULE()

namespace plx::kyrn {
namespace {

namespace pki = plx::testing::pki;

constexpr const wchar_t* k_stored = L"C:\\ProgramData\\Dorad Software\\Dorad Antivirus\\brandingdata\\av\\brandcfg.stg";
constexpr const wchar_t* k_signed = L"C:\\Program Files\\Dorad Software\\Dorad Antivirus\\brandingdata\\av\\brandcfg.js";

class Storage : public testing::pki_test {
 protected:
  void SetUp() override {
    pki_test::SetUp();
    // Debug lines have to reach the recorder for the log checks. TearDown restores the info level
    // so that the setting does not carry over into later tests.
    log::testing::process_logger()->threshold = log::debug;
    testing::record_product(L"dorad-av", true, "Dorad Antivirus");
  }
  void TearDown() override {
    log::testing::process_logger()->threshold = log::info;
    pki_test::TearDown();
  }
  IProductInstanceStorage& application() { return instances->GetProductInstanceStorage(); }
  IProductInstanceStorage& installer() { return instances->GetInstallerProductInstanceStorage(); }
  static void write(const std::wstring& path, const std::string& bytes) {
    files::set_file_content(path, bytes.data(), bytes.size(), files::content_create_always);
  }
  static std::string content(const std::wstring& path) {
    const auto bytes = files::get_file_content(path);
    return std::string(bytes.begin(), bytes.end());
  }
  static bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
  static bool logged(const std::string& prefix) {
    for (const auto& call : log::testing::calls_snapshot()) {
      // Searching backwards from position 0 can only match at the start, so this is a prefix test;
      // the path behind the prefix may vary.
      if (call.text.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  static Json::Value document() {
    Json::Value d;
    d["pi_data"]["metaData"]["category"] = "T";
    d["pi_version"] = "26.1.4";
    return d;
  }
};

TEST_F(Storage, AMissingFileReadsAsNullAndIsNotCached) {
  const auto first = application().Get(L"dorad-av");
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->GetInstanceJson().isNull());
  // The first object is still held, so a new one cannot reuse its address and unequal pointers
  // prove a second read.
  EXPECT_NE(application().Get(L"dorad-av"), first);
  EXPECT_TRUE(logged("file doesnt exist path: "));
}

TEST_F(Storage, TheApplicationCopyIsEncryptedCachedWhileUnchangedAndDeletedByANullSave) {
  application().SaveThis(document());
  const std::string bytes = content(k_stored);
  EXPECT_EQ(bytes.find("pi_version"), std::string::npos);  // not in the clear
  // Decrypts without going through the storage, so a fault shared by its save and read paths would
  // still show.
  const framework::local_encryption::LocalEncryption machine;
  const auto plain = machine.Decrypt(bytes.data(), bytes.size());
  const std::string text(static_cast<const char*>(plain.data), plain.size);
  // The decrypted buffer is freed by the caller, after its content was copied into the string.
  LocalFree(plain.data);
  EXPECT_EQ(text, lumic::ToJsonText(document(), false));
  EXPECT_NE(text.find("\n\t"), std::string::npos);

  const auto read = application().GetThis();
  EXPECT_EQ(read->GetInstanceJson(), document());
  EXPECT_EQ(application().Get(L"dorad-av"), read);
  // Changes the write time but not the bytes: the next read must give a new object with equal
  // content.
  testing::touch(k_stored, 60);
  const auto again = application().Get(L"dorad-av");
  EXPECT_NE(again, read);
  EXPECT_EQ(again->GetInstanceJson(), document());

  // Saving a null document means delete. The object cached before must not be served afterwards
  // either.
  application().Save(Json::Value(), L"dorad-av");
  EXPECT_FALSE(exists(k_stored));
  EXPECT_TRUE(application().Get(L"dorad-av")->GetInstanceJson().isNull());
  EXPECT_TRUE(logged("file doesnt exist path: "));
}

TEST_F(Storage, TheInstallerFileIsReadThroughItsSignatureAndNeverWritten) {
  const std::string jws = signed_by(pki::make_signer({}), pki::intermediate());
  write(k_signed, jws);
  const auto read = installer().GetThis();
  Json::Value expected;
  // The signed payload becomes the value of pi_data: {"brand":"partner","n":1} is read as
  // {"pi_data":{"brand":"partner","n":1}}.
  expected["pi_data"] = lumic::ParseJsonText(payload_text());
  EXPECT_EQ(read->GetInstanceJson(), expected);

  // Neither a document nor a null may change the file, and the save must not end up in the
  // application storage instead.
  installer().Save(document(), L"dorad-av");
  installer().Save(Json::Value(), L"dorad-av");
  EXPECT_EQ(content(k_signed), jws);
  EXPECT_FALSE(exists(k_stored));

  std::string broken = jws;
  // The search text is 13 characters long, so offset 14 is the second character of the signature.
  // Swapping in A or B always changes it yet keeps it decodable.
  char& c = broken[broken.find("\"signature\":\"") + 14];  // a letter of the signature, still base64url
  c = c == 'A' ? 'B' : 'A';
  write(k_signed, broken);
  // Without a new write time the good document read earlier could be answered from the cache.
  testing::touch(k_signed, 60);
  EXPECT_TRUE(installer().Get(L"dorad-av")->GetInstanceJson().isNull());
}

TEST_F(Storage, AnUndecryptableCopyReadsAsNull) {
  write(k_stored, "not a protected block");
  EXPECT_TRUE(application().Get(L"dorad-av")->GetInstanceJson().isNull());
  EXPECT_TRUE(logged("Failed to read product instance storage"));
}

}  // namespace
}  // namespace plx::kyrn
