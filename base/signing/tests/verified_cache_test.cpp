// The verified-file cache of the check over the simulated USN tracker device: which flag words consult and
// record it, that a cached file still has to carry an accepted kind and the expected signature, that only a
// real verification through a handle denying writers is recorded, and that a changed file is verified anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/generic_file/generic_file.h"
#include "base/root/files/file_handles.h"
#include "base/root/files/tests/root_files_fixture.h"
#include "base/signing/signature_check.h"
#include "platform/volumes/device_usn_tracker.h"
#include "platform/windows.h"
#include "tools/sign/file_signer.h"

namespace plx::root {
namespace {

using plx::platform::usn_tracker_device;

std::string signed_text(const std::string& kinds, std::size_t size = 5000) {
  std::vector<std::uint8_t> file(size);
  for (std::size_t i = 0; i < size; ++i) file[i] = std::uint8_t(i * 37 + (i >> 5));
  sign::sign_request request;
  request.kinds = sign::parse_kinds(kinds);
  sign::sign_bytes(file, request);
  return {file.begin(), file.end()};
}

class VerifiedCache : public testing::root_files_test {
 protected:
  void before_levels() override { plx::platform::register_device(L"USNTracker", device_); }

  int count(DWORD code) const {
    const auto requests = device_->requests();
    return int(std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.code == code; }));
  }
  int marks() const { return count(usn_tracker_device::k_mark_by_handle); }
  int queries() const { return count(usn_tracker_device::k_query_by_handle); }

  // The check by path; `key` stays -1 when nothing was verified.
  bool check(const std::wstring& path, DWORD flags, int& key, const BYTE* expected = nullptr) {
    key = -1;
    return DSA_FileVerifyWithSigCompare(path.c_str(), expected, nullptr, flags, &key, nullptr, nullptr);
  }

  std::shared_ptr<usn_tracker_device> device_ = std::make_shared<usn_tracker_device>();
};

TEST_F(VerifiedCache, AnUnchangedVerifiedFileSkipsVerificationUntilItChanges) {
  const std::string content = signed_text("1");
  const std::wstring path = make_file("pkg.bin", content);
  int key = -1;
  ASSERT_TRUE(check(path, 0x12, key));
  EXPECT_GT(key, 0) << "the first check verifies";
  EXPECT_EQ(queries(), 1);
  EXPECT_EQ(marks(), 1);

  ASSERT_TRUE(check(path, 0x12, key));
  EXPECT_EQ(key, -1) << "the second check is answered by the cache";
  EXPECT_EQ(marks(), 1);

  // Same size, one byte of the content flipped: the mark no longer holds and the signature fails.
  std::string tampered = content;
  tampered[100] = char(tampered[100] ^ 1);
  make_file("pkg.bin", tampered);
  EXPECT_FALSE(check(path, 0x12, key));
  EXPECT_GT(key, 0) << "the changed file was verified again";
  EXPECT_EQ(marks(), 1);
}

TEST_F(VerifiedCache, ACachedFileStillNeedsAnAcceptedKindAndTheExpectedSignature) {
  const std::wstring path = make_file("kind1.bin", signed_text("1"));
  int key = -1;
  ASSERT_TRUE(check(path, 0x12, key));
  BYTE found[40] = {};
  DWORD size = sizeof found;
  ASSERT_TRUE(DSA_FileVerifyWithSigCompare(path.c_str(), nullptr, nullptr, 0x12, nullptr, found, &size));
  EXPECT_EQ(size, 40u) << "a cache hit still reports the signature found";

  EXPECT_FALSE(check(path, 0x13, key)) << "mode 3 takes kind 2 only";
  EXPECT_FALSE(check(path, 0x20005, key)) << "mode 5 takes kinds 6 and 7 only";
  BYTE other[40];
  std::copy(std::begin(found), std::end(found), other);
  other[0] ^= 0xFF;
  EXPECT_FALSE(check(path, 0x12, key, other));
  EXPECT_TRUE(check(path, 0x12, key, found));
  EXPECT_EQ(key, -1);
}

TEST_F(VerifiedCache, OnlyARealVerificationIsRecorded) {
  std::string content = signed_text("5");
  content[200] = char(content[200] ^ 0x40);  // the signature no longer matches
  const std::wstring path = make_file("bad.bin", content);
  int key = -1;
  EXPECT_TRUE(check(path, 0x10012, key)) << "accepted without verification";
  EXPECT_TRUE(check(path, 0x4012, key)) << "located and compared only";
  EXPECT_TRUE(check(path, 0x30012, key)) << "accepted without verification, cache forced";
  EXPECT_EQ(marks(), 0);
  EXPECT_FALSE(check(path, 0x12, key));
  EXPECT_FALSE(check(path, 0x12, key)) << "a failed check is never remembered either";
  EXPECT_EQ(marks(), 0);
}

struct flag_case {
  DWORD flags;
  bool consults;
  bool records;
};

class CacheFlags : public VerifiedCache, public ::testing::WithParamInterface<flag_case> {};

TEST_P(CacheFlags, ConsultAndRecordAsTheFlagWordSays) {
  const auto& c = GetParam();
  const std::wstring path = make_file("f.bin", signed_text("5"));
  int key = -1;
  ASSERT_TRUE(check(path, c.flags, key));
  EXPECT_EQ(queries(), c.consults ? 1 : 0);
  EXPECT_EQ(marks(), c.records ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, CacheFlags,
    ::testing::Values(flag_case{0x2, false, false},         // no cache bit
                      flag_case{0x12, true, true},          // the callers' files by path
                      flag_case{0x2012, false, false},      // cache forbidden
                      flag_case{0x22012, false, false},     // forbidding wins over forcing
                      flag_case{0x20002, true, true},       // forced without the cache bit
                      flag_case{0x112, false, true},        // an extra key: tried, then set aside
                      flag_case{0x8012, true, true}),       // read into memory
    [](const ::testing::TestParamInfo<flag_case>& info) {
      char name[32];
      std::snprintf(name, sizeof name, "flags_%X", unsigned(info.param.flags));
      return std::string(name);
    });

TEST_F(VerifiedCache, AnAdoptedHandleIsConsultedButNeverRecorded) {
  const std::wstring path = make_file("adopted.bin", signed_text("1"));
  FileHandleRecord* record = nullptr;
  ASSERT_EQ(OpenFile(path.c_str(), kOpenRead | kOpenShareAll, &record), 0u);
  EXPECT_TRUE(DSA_FileVerifyWithSigCompare(nullptr, nullptr, record, 0x12, nullptr, nullptr, nullptr));
  EXPECT_EQ(queries(), 1);
  EXPECT_EQ(marks(), 0) << "others may write through a shared handle";
  CloseFile(record);

  // An object the caller opened denying writers may be recorded.
  CGenericFile object;
  ASSERT_EQ(OpenForSignatureCheck(object, path.c_str()), 0u);
  EXPECT_TRUE(DSA_FileVerifyWithSigCompare(nullptr, nullptr, &object, 0x1012, nullptr, nullptr, nullptr));
  EXPECT_EQ(marks(), 1);
}

TEST_F(VerifiedCache, AMemoryBlockHasNoHandleToAskAbout) {
  const std::string content = signed_text("1");
  EXPECT_TRUE(DSA_MemoryVerify(content.data(), DWORD(content.size()), 0x12));
  EXPECT_EQ(queries() + marks(), 0);
}

class WithoutTracker : public testing::root_files_test {};

TEST_F(WithoutTracker, EveryCheckVerifies) {
  const std::wstring path = make_file("pkg.bin", signed_text("1"));
  for (int i = 0; i < 2; ++i) {
    int key = -1;
    ASSERT_TRUE(DSA_FileVerifyWithSigCompare(path.c_str(), nullptr, nullptr, 0x12, &key, nullptr, nullptr));
    EXPECT_GT(key, 0);
  }
}

}  // namespace
}  // namespace plx::root
