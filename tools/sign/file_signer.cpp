#include "tools/sign/file_signer.h"

#include <stdexcept>

#include "base/signing/content_hash.h"
#include "base/signing/signature_kinds.h"
#include "tests/keys/test_signer.h"
#include "tools/sign/pe_image.h"
#include "tools/sign/signature_layout.h"

namespace plx::sign {
namespace {

constexpr std::uint32_t k_certificate_alignment = 8;

std::vector<std::uint8_t> signature_for(const std::vector<std::uint8_t>& content, int kind, int key,
                                        std::uint32_t text_mode) {
  root::content_digest digest{};
  if (!root::hash_signed_content(content.data(), content.size(), kind, text_mode != 0, digest)) {
    throw std::runtime_error("the content could not be hashed");
  }
  if (kind == root::kind_text_md5) return {digest.bytes, digest.bytes + digest.length};
  auto signature = testing::sign_digest(key, {digest.bytes, digest.length});
  if (signature.size() != root::signature_size_of(kind)) {
    throw std::invalid_argument("key " + std::to_string(key) + " does not make signatures of kind " +
                                std::to_string(kind));
  }
  return signature;
}

std::size_t tail_size(const sign_request& request) {
  std::size_t size = 0;
  for (int kind : request.kinds) {
    if (root::is_text_kind(kind)) {
      size += root::text_block_size_of(kind) + (request.xml_comment ? 9 : 0);
    } else {
      size += root::signature_size_of(kind) + root::k_magic_size;
    }
  }
  return size;
}

}  // namespace

int default_key(int kind, std::uint32_t text_mode) {
  switch (kind) {
    case root::kind_text_dsa1024: return text_mode == root::verify_flags::text_single_key ? 4 : 2;
    case root::kind_footer_dsa1024: return 2;
    case root::kind_text_dsa2048:
    case root::kind_footer_dsa2048: return text_mode != 0 ? 8 : 5;
    case root::kind_text_p256:
    case root::kind_footer_p256: return 19;
    default: return 0;
  }
}

std::vector<int> parse_kinds(const std::string& text) {
  std::vector<int> kinds;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t plus = text.find('+', at);
    const std::string one = text.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
    if (one.size() != 1 || one[0] < '0' || one[0] > '7' || root::signature_size_of(one[0] - '0') == 0) {
      throw std::invalid_argument("not a signature kind: \"" + one + "\"");
    }
    kinds.push_back(one[0] - '0');
    if (plus == std::string::npos) break;
    at = plus + 1;
  }
  return kinds;
}

void sign_bytes(std::vector<std::uint8_t>& file, const sign_request& request) {
  if (request.kinds.empty()) throw std::invalid_argument("no signature kind");
  // A PE image's certificate table stays last: the tail goes in front of it and its entry moves.
  std::vector<std::uint8_t> table;
  if (auto cut = cut_certificate_table(file)) {
    table = std::move(cut->bytes);
    std::size_t padding = 0;
    while ((file.size() + tail_size(request) + padding) % k_certificate_alignment != 0) ++padding;
    const std::size_t moved = file.size() + tail_size(request) + padding;
    write_certificate_entry(file, cut->field_offset, std::uint32_t(moved), std::uint32_t(table.size()));
    table.insert(table.begin(), padding, 0);
  }
  for (std::size_t i = 0; i < request.kinds.size(); ++i) {
    const int kind = request.kinds[i];
    const int key = i < request.keys.size() ? request.keys[i] : default_key(kind, request.text_mode);
    if (root::is_text_kind(kind)) {
      if (request.xml_comment) append(file, std::string("<!-- "));
      const auto signature = signature_for(file, kind, key, request.text_mode);
      append(file, text_block(kind, signature.data()));
      if (request.xml_comment) append(file, std::string(" -->"));
    } else {
      const auto signature = signature_for(file, kind, key, request.text_mode);
      append(file, footer_bytes(kind, signature.data()));
    }
  }
  append(file, table);
}

}  // namespace plx::sign
