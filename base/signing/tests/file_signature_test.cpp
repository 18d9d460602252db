// The embedded-signature check by key-set mask: which sets a footer verifies for, the signer's product code,
// and the files that verify nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/signing/file_signature.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/footer_signer.h"

namespace {

using plx::root::FileSignatureRecord;
using plx::root::VerifyFileSignature;

class FileSignature : public plx::testing::machine_test {
 protected:
  // C:\<name> holding a small program image signed for `key_set` (-1: unsigned).
  std::wstring write(const char* name, int key_set, bool tamper = false) {
    std::vector<std::uint8_t> bytes(300, 0x5A);
    if (key_set >= 0) {
      plx::sign::footer_request request;
      request.form = "3B";
      request.key = plx::sign::key_of_set(key_set);
      plx::sign::sign_with_footer(bytes, request);
    }
    if (tamper) bytes[10] ^= 1;
    std::ofstream(machine().host_c(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return L"C:\\" + std::wstring(name, name + std::char_traits<char>::length(name));
  }
};

TEST_F(FileSignature, MaskSelectsKeySetsAndRecordNamesTheSigner) {
  struct row {
    int signed_with;
    std::uint32_t kinds;
    bool valid;
    int key_set;
    std::uint32_t product_code;
  };
  const row rows[] = {
      {1, 2, true, 1, 11},     // set 1 alone
      {1, 18, true, 1, 11},    // sets 1 and 4, the first that verifies
      {4, 18, true, 4, 5},
      {4, 2, false, -1, 0},    // set 4 is not set 1
      {0, 7, true, 0, 0},      // sets 0 to 2
      {0, 2, false, -1, 0},
      {2, 7, true, 2, 0},
      {1, 1u << 6, false, -1, 0},  // a set that does not exist verifies nothing
      {1, 0, false, -1, 0},
  };
  for (const row& r : rows) {
    const std::wstring path = write("signed.exe", r.signed_with);
    FileSignatureRecord record;
    EXPECT_EQ(VerifyFileSignature(path, r.kinds, &record), r.valid) << r.signed_with << " " << r.kinds;
    EXPECT_EQ(record.key_set, r.key_set) << r.signed_with << " " << r.kinds;
    EXPECT_EQ(record.product_code, r.product_code) << r.signed_with << " " << r.kinds;
  }
}

TEST_F(FileSignature, UnsignedChangedEmptyAndMissingFilesFail) {
  EXPECT_FALSE(VerifyFileSignature(write("plain.exe", -1), 0xFFFFFFFF));
  EXPECT_FALSE(VerifyFileSignature(write("changed.exe", 1, true), 0xFFFFFFFF));
  std::ofstream(machine().host_c("empty.exe")).flush();
  EXPECT_FALSE(VerifyFileSignature(L"C:\\empty.exe", 0xFFFFFFFF));
  EXPECT_FALSE(VerifyFileSignature(L"C:\\missing.exe", 0xFFFFFFFF));
  EXPECT_TRUE(VerifyFileSignature(write("good.exe", 1), 0xFFFFFFFF));
}

}  // namespace
