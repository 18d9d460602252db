#include "base/signing/file_signature.h"

#include <vector>

#include "base/signing/verified_file.h"
#include "products/signed_footer/signed_footer.h"

namespace plx::root {

namespace {

constexpr int kKeySets = 32;

bool VerifySignedBytes(const std::vector<std::uint8_t>& bytes, std::uint32_t kinds, FileSignatureRecord* record) {
  if (bytes.empty()) return false;
  for (int set = 0; set < kKeySets; ++set) {
    if ((kinds & (1u << set)) == 0) continue;
    bool valid = false;
    try {
      valid = lumic::verify_signed_buffer(set, bytes.data(), bytes.size());
    } catch (const std::exception&) {
      // An unknown set or a malformed footer verifies nothing.
      valid = false;
    }
    if (!valid) continue;
    if (record) *record = FileSignatureRecord{ProductCodeOfKeySet(set), set};
    return true;
  }
  return false;
}

}  // namespace

std::uint32_t ProductCodeOfKeySet(int key_set) {
  switch (key_set) {
    case 1: return 11;
    case 4: return 5;
    default: return 0;
  }
}

bool VerifyFileSignature(const std::wstring& path, std::uint32_t kinds, FileSignatureRecord* record) {
  std::vector<std::uint8_t> bytes;
  if (kinds == 0 || ReadFileForSignatureCheck(path, bytes) != 0) return false;
  return VerifySignedBytes(bytes, kinds, record);
}

bool VerifyHeldFileSignature(const std::wstring& path, std::uint32_t kinds, CGenericFile& held,
                             FileSignatureRecord* record) {
  std::vector<std::uint8_t> bytes;
  if (kinds == 0 || ReadFileForSignatureCheck(path, held, bytes) != 0) return false;
  if (!VerifySignedBytes(bytes, kinds, record)) return false;
  detail::RunAfterVerifyHook(path);
  return true;
}

}  // namespace plx::root
