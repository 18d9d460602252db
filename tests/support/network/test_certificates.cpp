// Test certificates made with OpenSSL (see test_certificates.h).
#include "tests/support/network/test_certificates.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace plx::testing::net {

namespace {

struct key_free {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct cert_free {
  void operator()(X509* c) const { X509_free(c); }
};
using key_ptr = std::unique_ptr<EVP_PKEY, key_free>;
using cert_ptr = std::unique_ptr<X509, cert_free>;

key_ptr new_key() {
  key_ptr key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("test certificates: no key");
  return key;
}

void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context names both certificates because some values are computed from them: "hash" digests
  // the subject's public key, and "keyid" copies the issuer's subject key identifier. The key must
  // therefore be set on `cert` before this is called.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("test certificates: bad extension");
  // X509_add_ext stores a copy (-1 appends it), so the extension made here is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by `issuer_key` (self-signed when `issuer` is null).
cert_ptr make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key, long serial,
                          long not_before_s, long not_after_s, const char* alt_names) {
  cert_ptr cert(X509_new());
  // The field counts from zero: 2 means X.509 version 3, the version that may carry extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Both limits are offsets in seconds from now. A negative start, as the callers pass, puts the
  // beginning in the past, so a small clock difference does not make a new certificate "not yet
  // valid".
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), not_before_s);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), not_after_s);
  X509_set_pubkey(cert.get(), key);
  // This is the certificate's own name object, edited in place. It has to be filled before the
  // issuer name is set, since a self-signed certificate copies it from here.
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Dorad Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert.get();
  // `alt_names` also selects the kind of certificate: with names it becomes a server certificate,
  // with null an authority that may sign others.
  if (alt_names) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, alt_names);
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  }
  // Names the issuer's key: a machine that trusts two test authorities (each process makes its own, of the
  // same name) finds the one that signed.
  if (issuer && X509_get_ext_by_NID(issuer, NID_subject_key_identifier, -1) >= 0) {
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last because the signature covers every field and extension set above; a later
  // change would invalidate it.
  if (!X509_sign(cert.get(), issuer_key, EVP_sha256())) throw std::runtime_error("test certificates: cannot sign");
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own memory, so the text is copied out before BIO_free.
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return text;
}

std::string pem_of(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher and no passphrase are given, so the key is written unencrypted and can be loaded
  // without a prompt.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string text(data, static_cast<std::size_t>(length));
  BIO_free(bio);
  return text;
}

constexpr long k_day = 24 * 3600;
constexpr const char* k_test_names = "DNS:*.dorad.test,DNS:dorad.test,DNS:localhost,IP:127.0.0.1,IP:::1";

key_ptr read_key(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) throw std::runtime_error(std::string("test certificates: cannot open ") + path);
  key_ptr key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr));
  // Closed before the result is checked, so the throw below leaves no open file behind.
  std::fclose(file);
  if (!key) throw std::runtime_error(std::string("test certificates: no key in ") + path);
  return key;
}

cert_ptr read_certificate(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) throw std::runtime_error(std::string("test certificates: cannot open ") + path);
  cert_ptr cert(PEM_read_X509(file, nullptr, nullptr, nullptr));
  std::fclose(file);
  if (!cert) throw std::runtime_error(std::string("test certificates: no certificate in ") + path);
  return cert;
}

// Builds the authorities before the certificates they sign. Serial numbers 1 to 10 are handed out
// by hand and stay distinct; a new certificate needs an unused one. Private keys of the
// authorities end with this function, and the set keeps just those of the server certificates.
certificate_set make_set() {
  certificate_set set;
  const key_ptr ca_key = new_key();
  const cert_ptr ca = make_certificate(ca_key.get(), "Dorad Test Root", nullptr, ca_key.get(), 1, -k_day, 3650 * k_day,
                                       nullptr);
  set.authority_pem = pem_of(ca.get());
  // Each call makes a fresh key, so no two server identities share one. The common name is the
  // same throughout; the identities differ in alternative names, dates and signer.
  const auto leaf = [&](long serial, long from, long to, const char* names, X509* issuer, EVP_PKEY* issuer_key) {
    const key_ptr key = new_key();
    const cert_ptr cert = make_certificate(key.get(), "upd.dorad.test", issuer, issuer_key, serial, from, to, names);
    return tls_identity{pem_of(cert.get()), pem_of(key.get())};
  };
  set.good = leaf(2, -k_day, 365 * k_day, k_test_names, ca.get(), ca_key.get());
  // Valid in date and signer, so a client that refuses it does so for the name alone.
  set.wrong_name = leaf(3, -k_day, 365 * k_day, "DNS:other.test", ca.get(), ca_key.get());
  // Began 30 days ago and ended yesterday, with the right names and signer, which leaves the date
  // as its one defect.
  set.expired = leaf(4, -30 * k_day, -k_day, k_test_names, ca.get(), ca_key.get());
  const key_ptr other_key = new_key();
  const cert_ptr other = make_certificate(other_key.get(), "Unknown Root", nullptr, other_key.get(), 5, -k_day,
                                          3650 * k_day, nullptr);
  set.untrusted = leaf(6, -k_day, 365 * k_day, k_test_names, other.get(), other_key.get());
  set.untrusted_authority_pem = pem_of(other.get());
  const key_ptr intermediate_key = new_key();
  const cert_ptr intermediate = make_certificate(intermediate_key.get(), "Dorad Test Intermediate", ca.get(), ca_key.get(),
                                                 7, -k_day, 3650 * k_day, nullptr);
  set.intermediate_pem = pem_of(intermediate.get());
  // The PEM holds this certificate alone, without the intermediate. A client that trusts just the
  // root needs intermediate_pem from elsewhere to complete the chain.
  set.behind_intermediate = leaf(8, -k_day, 365 * k_day, k_test_names, intermediate.get(), intermediate_key.get());
  // The remote-configuration service is reached by address with host-name verification on.
  set.corvil = leaf(9, -k_day, 365 * k_day,
                    "DNS:corvil.dorad.test,IP:192.0.2.10,IP:192.0.2.11,IP:2001:db8::10,IP:127.0.0.1,IP:::1", ca.get(),
                    ca_key.get());
  // The collector's pinned root is a fixed authority of tests/keys: its digest is in the key file.
  const key_ptr pin_key = read_key(PLX_PIN_ROOT_DIR "/pin-root-1.pem");
  const cert_ptr pin_root = read_certificate(PLX_PIN_ROOT_DIR "/pin-root-1.crt");
  set.pinned_authority_pem = pem_of(pin_root.get());
  // The signer comes from disk, but this certificate and its key are new in each process; just the
  // root stays the same between runs.
  set.pinned = leaf(10, -k_day, 365 * k_day, k_test_names, pin_root.get(), pin_key.get());
  return set;
}

}  // namespace

const certificate_set& test_certificates() {
  // Built on the first call; concurrent first callers wait for it. If make_set throws, for example
  // because a key file is absent, the next call tries again.
  static const certificate_set set = make_set();
  return set;
}

std::string install_test_authority(const std::filesystem::path& machine_root, const std::string& relative) {
  return install_authority(machine_root, relative, test_certificates().authority_pem);
}

std::string install_authority(const std::filesystem::path& machine_root, const std::string& relative,
                              const std::string& pem) {
  // `relative` must really be relative: with an absolute path, operator/ would discard
  // `machine_root`.
  const std::filesystem::path file = machine_root / relative;
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // path is returned.
  std::ofstream(file, std::ios::binary) << pem;
  return relative;
}

// Decodes base64 six bits at a time. "MIIB" has the values 12, 8, 8, 1, which regroup into the
// bytes 30 82 01, a usual start of a certificate.
std::vector<unsigned char> der_of(const std::string& pem) {
  const std::string begin = "-----BEGIN CERTIFICATE-----";
  const std::size_t from = pem.find(begin) + begin.size();
  const std::string body = pem.substr(from, pem.find("-----END CERTIFICATE-----") - from);
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> out;
  unsigned value = 0;
  int bits = 0;
  for (char c : body) {
    const auto at = alphabet.find(c);
    // Skips line breaks and the "=" padding. Bits left over at the end never reach eight, so they
    // are dropped.
    if (at == std::string::npos) continue;
    // Older bits may run off the top of `value`; that does no harm, as a byte is taken from the
    // lowest bits as soon as eight are waiting.
    value = (value << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace plx::testing::net
