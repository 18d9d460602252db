#include "tools/sign/footer_signer.h"

#include <cstring>
#include <stdexcept>

#include "base/signing/hex_text.h"
#include "products/signed_footer/key_sets.h"
#include "products/signed_footer/signed_footer.h"
#include "tests/keys/test_signer.h"
#include "tools/sign/pe_image.h"
#include "tools/sign/signature_layout.h"

namespace plx::sign {

namespace {

constexpr std::size_t k_certificate_alignment = 8;

}  // namespace

int key_of_set(int set) {
  const auto keys = lumic::get_key_set(set).dsa_keys;
  if (keys.empty()) throw std::invalid_argument("key set " + std::to_string(set) + " has no DSA key");
  for (const int key : keys) {
    bool shared = false;
    for (const int other : {0, 1, 2, 4}) {
      if (other == set) continue;
      for (const int k : lumic::get_key_set(other).dsa_keys) shared = shared || k == key;
    }
    if (!shared) return key;
  }
  return keys.front();
}

void sign_for_key_set(std::vector<std::uint8_t>& file, int set) {
  if (set < 0) return;
  footer_request request;
  request.form = "3B";
  request.key = key_of_set(set);
  sign_with_footer(file, request);
}

void sign_with_footer(std::vector<std::uint8_t>& file, const footer_request& request) {
  if (request.form != "2A" && request.form != "2B" && request.form != "3A" && request.form != "3B") {
    throw std::invalid_argument("not a footer form: \"" + request.form + "\"");
  }
  const bool text = request.form[1] == 'A';
  const std::string magic = "PLXSig" + request.form;

  const auto table = cut_certificate_table(file);
  // A placeholder signature first: the verifier's own reading of the finished file gives the span, the
  // layout and the digest to sign.
  if (text) {
    if (request.xml_comment) append(file, std::string("<!-- "));
    append(file, magic + std::string(128, '0') + magic);
    if (request.xml_comment) append(file, std::string(" -->\n"));
  } else {
    file.insert(file.end(), 64, 0);
    append(file, magic);
  }
  if (table) {
    std::size_t padding = 0;
    while ((file.size() + padding) % k_certificate_alignment != 0) ++padding;
    write_certificate_entry(file, table->field_offset, std::uint32_t(file.size() + padding),
                            std::uint32_t(table->bytes.size()));
    file.insert(file.end(), padding, 0);
    append(file, table->bytes);
  }

  std::size_t size = file.size();
  const auto layout = lumic::get_pe_signed_layout(file.data(), size);
  bool digest_v3 = false;
  if (!lumic::read_signature_footer(file.data(), size, digest_v3)) {
    throw std::runtime_error("the footer cannot be read back");
  }
  const auto digest = lumic::compute_signed_digest(file.data(), size, layout, digest_v3);
  const auto signature = testing::sign_digest(request.key, digest);
  if (signature.size() != 64) {
    throw std::invalid_argument("key " + std::to_string(request.key) + " does not make 64-byte signatures");
  }
  const std::size_t at = size + (text ? 8 : 0);
  if (text) {
    const std::string digits = root::encode_hex(signature.data(), 64);
    std::memcpy(file.data() + at, digits.data(), digits.size());
  } else {
    std::memcpy(file.data() + at, signature.data(), signature.size());
  }
}

}  // namespace plx::sign
