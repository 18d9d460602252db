#include "tests/keys/test_signer.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace plx::testing {
namespace {

struct bn_free {
  void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
struct ctx_free {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct pkey_free {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct pkey_ctx_free {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct sig_free {
  void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
using bn_ptr = std::unique_ptr<BIGNUM, bn_free>;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("test signer: " + what); }

bn_ptr make_bn() {
  bn_ptr bn(BN_new());
  if (!bn) fail("out of memory");
  return bn;
}

bn_ptr key_param(EVP_PKEY* key, const char* name) {
  BIGNUM* value = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &value) != 1) fail(std::string("key has no ") + name);
  return bn_ptr(value);
}

std::vector<std::uint8_t> join(const BIGNUM* r, const BIGNUM* s, int half) {
  std::vector<std::uint8_t> out(2 * static_cast<std::size_t>(half));
  if (BN_bn2binpad(r, out.data(), half) != half || BN_bn2binpad(s, out.data() + half, half) != half) {
    fail("signature value too long");
  }
  return out;
}

// r = (g^k mod p) mod q, s = k^-1 (H + x r) mod q with the whole digest H reduced modulo q.
std::vector<std::uint8_t> sign_dsa(EVP_PKEY* key, std::span<const std::uint8_t> digest) {
  const bn_ptr p = key_param(key, OSSL_PKEY_PARAM_FFC_P), q = key_param(key, OSSL_PKEY_PARAM_FFC_Q),
               g = key_param(key, OSSL_PKEY_PARAM_FFC_G), x = key_param(key, OSSL_PKEY_PARAM_PRIV_KEY);
  std::unique_ptr<BN_CTX, ctx_free> ctx(BN_CTX_new());
  bn_ptr h = make_bn(), k = make_bn(), r = make_bn(), s = make_bn(), t = make_bn();
  if (!ctx || !BN_bin2bn(digest.data(), static_cast<int>(digest.size()), h.get()) ||
      !BN_nnmod(h.get(), h.get(), q.get(), ctx.get())) {
    fail("digest");
  }
  for (;;) {
    if (!BN_priv_rand_range(k.get(), q.get())) fail("random");
    if (BN_is_zero(k.get())) continue;
    if (!BN_mod_exp(r.get(), g.get(), k.get(), p.get(), ctx.get()) ||
        !BN_nnmod(r.get(), r.get(), q.get(), ctx.get())) {
      fail("r");
    }
    if (BN_is_zero(r.get())) continue;
    if (!BN_mod_mul(t.get(), x.get(), r.get(), q.get(), ctx.get()) ||
        !BN_mod_add(t.get(), t.get(), h.get(), q.get(), ctx.get()) ||
        !BN_mod_inverse(s.get(), k.get(), q.get(), ctx.get()) ||
        !BN_mod_mul(s.get(), s.get(), t.get(), q.get(), ctx.get())) {
      fail("s");
    }
    if (!BN_is_zero(s.get())) break;
  }
  return join(r.get(), s.get(), BN_num_bytes(q.get()));
}

// The digest as e (its top 256 bits, below n), signed by OpenSSL over those 32 bytes.
std::vector<std::uint8_t> sign_ecdsa(EVP_PKEY* key, std::span<const std::uint8_t> digest) {
  static const std::uint8_t kOrder[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
  bn_ptr e = make_bn(), n = make_bn();
  if (!BN_bin2bn(digest.data(), static_cast<int>(digest.size()), e.get()) || !BN_bin2bn(kOrder, 32, n.get())) {
    fail("digest");
  }
  const int bits = BN_num_bits(e.get());
  if (bits > 256 && !BN_rshift(e.get(), e.get(), bits - 256)) fail("digest");
  if (BN_cmp(e.get(), n.get()) >= 0 && !BN_sub(e.get(), e.get(), n.get())) fail("digest");
  std::uint8_t e_bytes[32];
  if (BN_bn2binpad(e.get(), e_bytes, 32) != 32) fail("digest");

  std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_free> ctx(EVP_PKEY_CTX_new(key, nullptr));
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, e_bytes, sizeof e_bytes) != 1) {
    fail("cannot sign with the EC key");
  }
  std::vector<std::uint8_t> der(length);
  if (EVP_PKEY_sign(ctx.get(), der.data(), &length, e_bytes, sizeof e_bytes) != 1) fail("EC signing failed");
  const std::uint8_t* cursor = der.data();
  std::unique_ptr<ECDSA_SIG, sig_free> sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
  if (!sig) fail("EC signature");
  return join(ECDSA_SIG_get0_r(sig.get()), ECDSA_SIG_get0_s(sig.get()), 32);
}

std::unique_ptr<EVP_PKEY, pkey_free> load_key(const std::filesystem::path& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(pem.c_str(), "r"), BIO_free);
  if (!file) fail("cannot open " + pem.string());
  std::unique_ptr<EVP_PKEY, pkey_free> key(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!key) fail("no private key in " + pem.string());
  return key;
}

std::filesystem::path key_path(int key_number) {
  if (key_number < 1 || key_number > 28) {
    throw std::invalid_argument("test signer: no key number " + std::to_string(key_number));
  }
  char name[16];
  std::snprintf(name, sizeof name, "key-%02d.pem", key_number);
  return test_keys_folder() / name;
}

}  // namespace

std::filesystem::path test_keys_folder() { return PLX_TEST_KEYS_DIR; }

std::vector<std::uint8_t> sign_digest(int key_number, std::span<const std::uint8_t> digest) {
  return sign_digest_with(key_path(key_number), digest);
}

std::vector<std::uint8_t> sign_digest_with(const std::filesystem::path& private_key_pem,
                                           std::span<const std::uint8_t> digest) {
  const auto key = load_key(private_key_pem);
  switch (EVP_PKEY_get_base_id(key.get())) {
    case EVP_PKEY_DSA:
      return sign_dsa(key.get(), digest);
    case EVP_PKEY_EC:
      return sign_ecdsa(key.get(), digest);
    default:
      fail(private_key_pem.string() + " is neither a DSA nor an EC key");
  }
}

struct reference_key::state {
  std::unique_ptr<EVP_PKEY, pkey_free> key;
  std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_free> verifier;
  int half = 0;  // bytes of r and of s
};

reference_key::reference_key(int key_number) : state_(new state) {
  state_->key = load_key(key_path(key_number));
  state_->half = is_dsa() ? BN_num_bytes(key_param(state_->key.get(), OSSL_PKEY_PARAM_FFC_Q).get()) : 32;
  state_->verifier.reset(EVP_PKEY_CTX_new(state_->key.get(), nullptr));
  if (!state_->verifier || EVP_PKEY_verify_init(state_->verifier.get()) != 1) fail("verify init");
}

reference_key::~reference_key() { delete state_; }

bool reference_key::is_dsa() const { return EVP_PKEY_get_base_id(state_->key.get()) == EVP_PKEY_DSA; }

std::vector<std::uint8_t> reference_key::component(const char* name, std::size_t length) const {
  const bn_ptr value = key_param(state_->key.get(), name);
  std::vector<std::uint8_t> out(length);
  if (BN_bn2binpad(value.get(), out.data(), static_cast<int>(length)) < 0) fail("component too long");
  return out;
}

std::vector<std::uint8_t> reference_key::public_point() const {
  std::vector<std::uint8_t> out(65);
  std::size_t length = 0;
  if (EVP_PKEY_get_octet_string_param(state_->key.get(), OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(),
                                      &length) != 1) {
    fail("no public point");
  }
  out.resize(length);
  return out;
}

std::vector<std::uint8_t> reference_key::sign(std::span<const std::uint8_t> digest) const {
  std::unique_ptr<EVP_PKEY_CTX, pkey_ctx_free> ctx(EVP_PKEY_CTX_new(state_->key.get(), nullptr));
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) != 1) {
    fail("cannot sign");
  }
  std::vector<std::uint8_t> der(length);
  if (EVP_PKEY_sign(ctx.get(), der.data(), &length, digest.data(), digest.size()) != 1) fail("signing failed");
  const std::uint8_t* cursor = der.data();
  const BIGNUM *r = nullptr, *s = nullptr;
  if (is_dsa()) {
    std::unique_ptr<DSA_SIG, decltype(&DSA_SIG_free)> sig(d2i_DSA_SIG(nullptr, &cursor, static_cast<long>(length)),
                                                          DSA_SIG_free);
    if (!sig) fail("DSA signature");
    DSA_SIG_get0(sig.get(), &r, &s);
    return join(r, s, state_->half);
  }
  std::unique_ptr<ECDSA_SIG, sig_free> sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(length)));
  if (!sig) fail("EC signature");
  return join(ECDSA_SIG_get0_r(sig.get()), ECDSA_SIG_get0_s(sig.get()), 32);
}

std::vector<std::uint8_t> reference_key::to_der(std::span<const std::uint8_t> signature) const {
  const int half = static_cast<int>(signature.size() / 2);
  BIGNUM* r = BN_bin2bn(signature.data(), half, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + half, half, nullptr);
  unsigned char* der = nullptr;
  int length = -1;
  if (is_dsa()) {
    DSA_SIG* sig = DSA_SIG_new();
    DSA_SIG_set0(sig, r, s);
    length = i2d_DSA_SIG(sig, &der);
    DSA_SIG_free(sig);
  } else {
    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, r, s);
    length = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
  }
  if (length < 0) fail("DER encoding");
  std::vector<std::uint8_t> out(der, der + length);
  OPENSSL_free(der);
  return out;
}

bool reference_key::verify_der(std::span<const std::uint8_t> digest, std::span<const std::uint8_t> der) const {
  return EVP_PKEY_verify(state_->verifier.get(), der.data(), der.size(), digest.data(), digest.size()) == 1;
}

}  // namespace plx::testing
