// The signature check end to end: files signed by the test signer with every kind, chained footers, PE
// images with a certificate table, text blocks in XML comments, the paired form and the text modes, checked
// with the flags the callers use; tampered content, expected signatures, read faults and oversized content.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/generic_file/generic_file.h"
#include "base/signature/tests/signature_test_support.h"
#include "base/signing/signature_check.h"
#include "platform/windows.h"
#include "tests/support/machine_fixture.h"
#include "tools/sign/file_signer.h"
#include "tools/sign/pe_image.h"

namespace plx::root {
namespace {

using bytes = std::vector<std::uint8_t>;

// The engine checks with the root library started, whose allocation hooks give the windowed exponentiation;
// the slow fallback is covered by the signature tests.
const signature_testing::scoped_allocation_hooks allocation_hooks;

bytes text_content() {
  const std::string text =
      "[Servers]\r\nServer1=update.example.test\r\nServer2=mirror.example.test\r\n; comment \xC3\xA9\r\n";
  return {text.begin(), text.end()};
}

bytes binary_content(std::size_t size = 3000) {
  bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = std::uint8_t(i * 131 + (i >> 7));
  return b;
}

bytes pe_content(std::uint16_t machine) {
  sign::pe_options options;
  options.machine = machine;
  options.pe32_plus = machine != 0x14C;
  options.checksum = 0x1234;
  options.certificate_table = bytes(200, 0xC5);
  return sign::make_pe(options);
}

bytes signed_file(bytes content, const std::string& kinds, std::vector<int> keys = {}, bool comment = false,
                  std::uint32_t text_mode = 0) {
  sign::sign_request request;
  request.kinds = sign::parse_kinds(kinds);
  request.keys = std::move(keys);
  request.xml_comment = comment;
  request.text_mode = text_mode;
  sign::sign_bytes(content, request);
  return content;
}

struct check_outcome {
  bool passed;
  int key;
  DWORD error;
};

check_outcome check_memory(const bytes& file, DWORD flags) {
  CGenericFile memory;
  memory.AttachMemory(const_cast<std::uint8_t*>(file.data()), DWORD(file.size()), false);
  int key = 0;
  SetLastError(0);
  const bool passed = DSA_FileVerifyWithSigCompare(nullptr, nullptr, &memory, flags | 0x1000, &key, nullptr, nullptr);
  return {passed, key, GetLastError()};
}

class SignatureCheck : public testing::machine_test {
 protected:
  std::wstring put(const std::string& name, const bytes& content) {
    std::ofstream out(machine().host_c(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    return L"C:\\" + std::wstring(name.begin(), name.end());
  }
};

enum class content_kind { text, binary, pe_x64, pe_x86, pe_arm64 };

bytes content_of(content_kind k) {
  switch (k) {
    case content_kind::text: return text_content();
    case content_kind::binary: return binary_content();
    case content_kind::pe_x64: return pe_content(0x8664);
    case content_kind::pe_x86: return pe_content(0x14C);
    case content_kind::pe_arm64: return pe_content(0xAA64);
  }
  return {};
}

struct check_case {
  const char* name;
  content_kind content;
  const char* kinds;
  std::vector<int> keys;
  bool comment;
  const char* trailer;  // bytes after the signature
  std::uint32_t sign_text_mode;
  DWORD flags;
  bool passes;
  int key;  // the key reported (on failure the last one tried); 0: not checked
};

class CheckTable : public SignatureCheck, public ::testing::WithParamInterface<check_case> {};

TEST_P(CheckTable, PassesOrFailsAsTheKindModeAndKeysSay) {
  const auto& c = GetParam();
  bytes file = signed_file(content_of(c.content), c.kinds, c.keys, c.comment, c.sign_text_mode);
  file.insert(file.end(), c.trailer, c.trailer + std::strlen(c.trailer));
  const std::wstring path = put("signed.bin", file);
  int key = 0;
  EXPECT_EQ(DSA_FileVerify(path.c_str(), c.flags, &key), c.passes);
  if (c.key != 0) {
    EXPECT_EQ(key, c.key);
  }
  EXPECT_EQ(check_memory(file, c.flags).passed, c.passes) << "the same as a memory block";
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckTable,
    ::testing::Values(
        check_case{"kind1_mode2", content_kind::binary, "1", {}, false, "", 0, 2, true, 2},
        check_case{"kind1_key1", content_kind::binary, "1", {1}, false, "", 0, 2, true, 1},
        check_case{"kind1_foreign_key", content_kind::binary, "1", {4}, false, "", 0, 2, false, 3},
        check_case{"kind5_mode2_raised", content_kind::binary, "5", {}, false, "", 0, 2, true, 5},
        check_case{"kind5_key16", content_kind::binary, "5", {16}, false, "", 0, 0x12, true, 16},
        check_case{"kind5_mode5", content_kind::binary, "5", {}, false, "", 0, 5, false, 0},
        check_case{"kind7_mode2_raised", content_kind::binary, "7", {}, false, "", 0, 2, true, 19},
        check_case{"kind7_mode4_raised", content_kind::binary, "7", {25}, false, "", 0, 4, true, 25},
        check_case{"kind7_mode1", content_kind::binary, "7", {}, false, "", 0, 1, true, 19},
        check_case{"chain51_mode1", content_kind::binary, "5+1", {}, false, "", 0, 1, true, 5},
        check_case{"chain51_mode2", content_kind::binary, "5+1", {}, false, "", 0, 2, true, 5},
        check_case{"chain51_mode4", content_kind::binary, "5+1", {}, false, "", 0, 4, true, 5},
        check_case{"chain751", content_kind::binary, "7+5+1", {}, false, "", 0, 2, true, 19},
        check_case{"pe_x64_kind5", content_kind::pe_x64, "5", {}, false, "", 0, 4, true, 5},
        check_case{"pe_x64_kind7", content_kind::pe_x64, "7", {}, false, "", 0, 2, true, 19},
        check_case{"pe_x86_kind7", content_kind::pe_x86, "7", {}, false, "", 0, 2, true, 19},
        check_case{"pe_arm64_chain51", content_kind::pe_arm64, "5+1", {}, false, "", 0, 2, true, 5},
        check_case{"pe_x86_kind1", content_kind::pe_x86, "1", {}, false, "", 0, 2, true, 2},
        check_case{"kind0", content_kind::text, "0", {}, false, "", 0, 2, true, 2},
        check_case{"kind0_key3", content_kind::text, "0", {3}, false, "\r\n", 0, 18, true, 3},
        check_case{"kind0_in_comment", content_kind::text, "0", {}, true, "\r\n \n", 0, 2, true, 2},
        check_case{"kind4_raised", content_kind::text, "4", {}, false, "\n", 0, 2, true, 5},
        check_case{"kind6_in_comment", content_kind::text, "6", {21}, true, "\r\n", 0, 2, true, 21},
        check_case{"kind2_mode2", content_kind::text, "2", {}, false, "", 0, 2, false, 0},
        check_case{"kind2_mode1", content_kind::text, "2", {}, false, "\r\n", 0, 1, true, 0},
        check_case{"kind2_mode3", content_kind::text, "2", {}, false, "", 0, 3, true, 0},
        check_case{"kind0_not_mode3", content_kind::text, "0", {}, false, "", 0, 3, false, 0},
        check_case{"text_mode_30", content_kind::text, "0", {}, false, "", 0x30, 0x32, true, 4},
        check_case{"text_mode_30_md5_signed", content_kind::text, "0", {}, false, "", 0, 0x32, false, 4},
        check_case{"text_mode_40_single", content_kind::text, "0", {4}, false, "", 0x40, 0x42, true, 4},
        check_case{"text_mode_40_paired", content_kind::text, "0+0", {}, false, "\r\n", 0x40, 0x42, true, 2},
        check_case{"text_mode_20_paired", content_kind::text, "0+0", {3}, false, "", 0x20, 0x22, true, 3},
        check_case{"text_mode_20_single", content_kind::text, "0", {}, false, "", 0x20, 0x22, false, 0},
        check_case{"text_mode_kind4", content_kind::text, "4", {9}, false, "", 0x20, 0x22, true, 9},
        check_case{"extra_key_only", content_kind::binary, "5", {13}, false, "", 0, 0x104, true, 13},
        check_case{"extra_key_then_defaults", content_kind::binary, "5", {7}, false, "", 0, 0x114, true, 7},
        check_case{"extra_key_alone_stops", content_kind::binary, "5", {7}, false, "", 0, 0x104, false, 13},
        check_case{"extra_key_not_by_default", content_kind::binary, "7", {28}, false, "", 0, 2, false, 25},
        check_case{"extra_key_p256", content_kind::binary, "7", {28}, false, "", 0, 0x1000002, true, 28}),
    [](const auto& info) { return std::string(info.param.name); });

// One test per signature kind, so that each sweep of changed bytes has its own time budget on a loaded machine.
struct changed_byte_case {
  const char* name;
  const char* kinds;
  bool pe;
  bool text;
};

class ChangedByte : public SignatureCheck, public ::testing::WithParamInterface<changed_byte_case> {};

TEST_P(ChangedByte, OneChangedByteOfTheSignedContentFails) {
  const changed_byte_case& v = GetParam();
  const bytes content =
      v.text ? text_content() : (v.pe ? sign::make_pe({0x8664, true, 100, 0x55, {}}) : binary_content(300));
  const bytes file = signed_file(content, v.kinds);
  ASSERT_TRUE(check_memory(file, 1).passed) << v.kinds;
  const auto entry = sign::find_certificate_entry(file);
  for (std::size_t at = 0; at < content.size(); at += 13) {
    if (v.text && (content[at] < 0x20 || content[at] > 0x7E)) continue;  // not part of a text digest
    if (entry && at >= 0x80 + 88 && at < 0x80 + 92) continue;             // the PE checksum
    if (entry && std::string(v.kinds) == "7" && at >= entry->field_offset && at < entry->field_offset + 8) continue;
    bytes changed = file;
    changed[at] ^= 0x01;
    ASSERT_FALSE(check_memory(changed, 1).passed) << "kind " << v.kinds << ", byte " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChangedByte,
                         ::testing::Values(changed_byte_case{"binary_1", "1", false, false},
                                           changed_byte_case{"binary_5", "5", false, false},
                                           changed_byte_case{"binary_7", "7", false, false},
                                           changed_byte_case{"pe_7", "7", true, false},
                                           changed_byte_case{"text_0", "0", false, true},
                                           changed_byte_case{"text_2", "2", false, true},
                                           changed_byte_case{"text_4", "4", false, true},
                                           changed_byte_case{"text_6", "6", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignatureCheck, LineEndsAndHighBytesDoNotCountInTextDigests) {
  for (const char* kinds : {"0", "2"}) {
    const bytes file = signed_file(text_content(), kinds);
    for (const std::string& insert : {std::string("\r\n"), std::string("\n\n\t"), std::string("\x80\xFF")}) {
      for (std::size_t at : {std::size_t(0), std::size_t(10), text_content().size()}) {
        bytes changed = file;
        changed.insert(changed.begin() + std::ptrdiff_t(at), insert.begin(), insert.end());
        EXPECT_TRUE(check_memory(changed, 1).passed) << "kind " << kinds << ", inserted at " << at;
      }
    }
  }
}

TEST_F(SignatureCheck, TheKindOneFooterOfAChainIsNeverUsedWhileTheKindFiveFooterIsThere) {
  bytes file = signed_file(binary_content(), "5+1");
  file[binary_content().size() + 3] ^= 0x40;  // inside the kind-5 signature; the kind-1 footer still signs it
  for (DWORD mode : {1u, 2u, 4u}) EXPECT_FALSE(check_memory(file, mode).passed) << "mode " << mode;
}

TEST_F(SignatureCheck, TheExpectedSignatureMustBeTheOneFound) {
  const bytes file = signed_file(binary_content(), "5");
  const std::wstring path = put("f.bin", file);
  BYTE found[64] = {};
  DWORD size = sizeof found;
  ASSERT_TRUE(DSA_FileVerifyWithSigCompare(path.c_str(), nullptr, nullptr, 2, nullptr, found, &size));
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(0, std::memcmp(found, file.data() + binary_content().size(), 64));
  EXPECT_TRUE(DSA_FileVerifyWithSigCompare(path.c_str(), found, nullptr, 2, nullptr, nullptr, nullptr));
  BYTE other[64];
  std::memcpy(other, found, 64);
  other[63] ^= 1;
  EXPECT_FALSE(DSA_FileVerifyWithSigCompare(path.c_str(), other, nullptr, 2, nullptr, nullptr, nullptr))
      << "a valid signature that is not the expected one";
  BYTE part[10] = {};
  size = sizeof part;
  ASSERT_TRUE(DSA_FileVerifyWithSigCompare(path.c_str(), nullptr, nullptr, 2, nullptr, part, &size));
  EXPECT_EQ(size, 64u) << "the size says how long the signature is";
  EXPECT_EQ(0, std::memcmp(part, found, 10));
}

TEST_F(SignatureCheck, FlagsThatSkipVerification) {
  bytes file = signed_file(binary_content(), "5");
  file[10] ^= 1;
  const std::wstring path = put("bad.bin", file);
  struct {
    DWORD flags;
    bool passes;
  } cases[] = {{0, true}, {0x2, false}, {0x4002, true}, {0x10002, true}, {0x10000, true}, {0x8002, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DSA_FileVerify(path.c_str(), c.flags, nullptr), c.passes) << std::hex << c.flags;
  }
  EXPECT_FALSE(DSA_FileVerify(put("plain.bin", binary_content()).c_str(), 0x10002, nullptr)) << "no block at all";
  EXPECT_TRUE(DSA_FileVerify(put("good.bin", signed_file(binary_content(), "5")).c_str(), 0x8002, nullptr))
      << "read into memory";
}

TEST_F(SignatureCheck, AReadFaultWhileHashingFailsTheCheck) {
  const bytes file = signed_file(binary_content(4 * 65536), "5");
  put("cut.bin", file);
  CGenericFile object;
  ASSERT_EQ(OpenForSignatureCheck(object, L"C:\\cut.bin"), 0u);
  ASSERT_TRUE(object.Map(0, 0));
  std::filesystem::resize_file(machine().host_c("cut.bin"), 1000);
  object.SetLastError(0);
  SetLastError(0);
  EXPECT_FALSE(DSA_FileVerifyWithSigCompare(nullptr, nullptr, &object, 0x1002, nullptr, nullptr, nullptr));
  EXPECT_EQ(object.LastError(), DWORD(ERROR_READ_FAULT));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_READ_FAULT));
}

TEST_F(SignatureCheck, TheCheckedFileCannotBeChangedWhileItIsHeld) {
  put("held.bin", signed_file(binary_content(), "5"));
  CGenericFile object;
  ASSERT_EQ(OpenForSignatureCheck(object, L"C:\\held.bin"), 0u);
  EXPECT_TRUE(DSA_FileVerifyWithSigCompare(nullptr, nullptr, &object, 0x1002, nullptr, nullptr, nullptr));
  HANDLE writer = CreateFileW(L"C:\\held.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  BYTE first[16];
  EXPECT_TRUE(object.ReadAt(0, 0, first, sizeof first)) << "the caller reads what was checked";
}

TEST_F(SignatureCheck, ContentOfFourGibibytesOrMoreFails) {
  const auto host = machine().host_c("huge.bin");
  { std::ofstream(host, std::ios::binary).put(0); }
  const std::uint64_t content = 0x100000000ull;
  std::filesystem::resize_file(host, content);
  const bytes footer = signed_file({}, "5");  // any footer: the size decides before any hashing
  std::ofstream(host, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(footer.data()),
                                                             std::streamsize(footer.size()));
  EXPECT_FALSE(DSA_FileVerify(L"C:\\huge.bin", 2, nullptr));
  EXPECT_TRUE(DSA_FileVerify(L"C:\\huge.bin", 0x4002, nullptr)) << "locating alone does not mind the size";
  std::filesystem::remove(host);
}

TEST_F(SignatureCheck, MissingFilesAndHandlesFail) {
  EXPECT_FALSE(DSA_FileVerify(L"C:\\missing.bin", 2, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DSA_FileVerify(nullptr, 2, nullptr));
  const bytes file = signed_file(binary_content(), "7");
  EXPECT_TRUE(DSA_MemoryVerify(file.data(), DWORD(file.size()), 2));
  put("h.bin", file);
  HANDLE handle = CreateFileW(L"C:\\h.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  FileHandleRecord* record = nullptr;
  ASSERT_EQ(BorrowFileHandle(handle, &record), 0u);
  EXPECT_TRUE(DSA_FileVerifyWithSigCompare(nullptr, nullptr, record, 2, nullptr, nullptr, nullptr));
  CloseFile(record);
  BYTE b;
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(handle, &b, 1, &read, nullptr)) << "the adopted handle stays open";
  CloseHandle(handle);
}

}  // namespace
}  // namespace plx::root
