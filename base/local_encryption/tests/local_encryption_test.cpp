// Local encryption: the three entropies of Decrypt in order, failures, and a machine key that cannot be had.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/local_encryption/local_encryption.h"
#include "framework/exceptions/exceptions.h"
#include "platform/windows.h"
#include "system/hardware/midex.h"
#include "tests/support/machine_fixture.h"

namespace plx::framework::local_encryption {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes take(LocalBlob blob) {
  bytes out(static_cast<std::uint8_t*>(blob.data), static_cast<std::uint8_t*>(blob.data) + blob.size);
  LocalFree(blob.data);
  return out;
}

// A machine-scope blob of `plain` protected with the given entropy, as another component may have stored it.
bytes protect_with(const bytes& plain, const std::uint8_t* entropy, std::size_t entropy_size) {
  bytes in = plain;
  DATA_BLOB data{static_cast<DWORD>(in.size()), in.data()};
  DATA_BLOB extra{static_cast<DWORD>(entropy_size), const_cast<BYTE*>(entropy)};
  DATA_BLOB out{};
  EXPECT_TRUE(CryptProtectData(&data, nullptr, &extra, nullptr, nullptr, 5, &out));
  bytes blob(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return blob;
}

constexpr std::uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

LocalEncryption::KeySource known_key() {
  return [](std::uint8_t (&key)[32]) { std::memcpy(key, kKey, 32); };
}

class LocalEncryptionTest : public testing::machine_test {};

TEST_F(LocalEncryptionTest, EncryptedDataDecryptsOnTheSameMachine) {
  const LocalEncryption crypt(known_key());
  const std::string text = "device identity";
  const bytes blob = take(crypt.Encrypt(text.data(), text.size()));
  EXPECT_EQ(std::search(blob.begin(), blob.end(), text.begin(), text.end()), blob.end());
  const bytes plain = take(crypt.Decrypt(blob.data(), blob.size()));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), text);
  // It was protected with the fixed entropy: another key opens it just as well.
  const LocalEncryption other([](std::uint8_t (&key)[32]) { std::memset(key, 0xEE, 32); });
  EXPECT_EQ(take(other.Decrypt(blob.data(), blob.size())), plain);
}

TEST_F(LocalEncryptionTest, FingerprintKeyedBlobsOpenAtTheLaterSteps) {
  const LocalEncryption crypt(known_key());
  const bytes plain = {'k', 'e', 'y', 'e', 'd'};
  const struct {
    const char* what;
    std::size_t entropy_bytes;
  } cases[] = {{"first 16 bytes of the key", 16}, {"the whole key", 32}};
  for (const auto& c : cases) {
    const bytes blob = protect_with(plain, kKey, c.entropy_bytes);
    EXPECT_EQ(take(crypt.Decrypt(blob.data(), blob.size())), plain) << c.what;
  }
}

TEST_F(LocalEncryptionTest, ABlobNoEntropyOpensFailsWithTheLastAttemptsError) {
  const LocalEncryption crypt(known_key());
  const std::uint8_t foreign[16] = {0xF0};
  const bytes blob = protect_with({1, 2, 3}, foreign, sizeof(foreign));
  const bytes garbage(64, 0x33);
  for (const bytes* b : {&blob, &garbage}) {
    try {
      crypt.Decrypt(b->data(), b->size());
      ADD_FAILURE() << "decrypted";
    } catch (const exceptions::error& e) {
      EXPECT_STREQ(e.what(), "Failed to decrypt data");
      EXPECT_EQ(e.code(), ERROR_INVALID_DATA);
    }
  }
}

TEST_F(LocalEncryptionTest, AFingerprintThatThrowsLeavesAZeroKey) {
  const LocalEncryption crypt([](std::uint8_t (&key)[32]) {
    key[0] = 0x55;  // a partial result must not survive
    throw std::runtime_error("no firmware");
  });
  const std::string text = "still works";
  const bytes blob = take(crypt.Encrypt(text.data(), text.size()));
  EXPECT_EQ(take(crypt.Decrypt(blob.data(), blob.size())), bytes(text.begin(), text.end()));
  const std::uint8_t zero[16] = {};
  const bytes zero_keyed = protect_with({9}, zero, sizeof(zero));
  EXPECT_EQ(take(crypt.Decrypt(zero_keyed.data(), zero_keyed.size())), bytes{9});
}

TEST_F(LocalEncryptionTest, TheDefaultKeyIsTheMachineFingerprint) {
  utils::ResetMidexCache();
  std::uint8_t fingerprint[32];
  ASSERT_EQ(utils::ComputeMidex(1, nullptr, fingerprint, nullptr), 0u);
  const bytes blob = protect_with({4, 5, 6}, fingerprint, sizeof(fingerprint));
  const LocalEncryption crypt;
  EXPECT_EQ(take(crypt.Decrypt(blob.data(), blob.size())), (bytes{4, 5, 6}));
}

}  // namespace
}  // namespace plx::framework::local_encryption
