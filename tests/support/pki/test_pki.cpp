// The test PKI, made with OpenSSL (see test_pki.h).
#include "tests/support/pki/test_pki.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace plx::testing::pki {

namespace {

struct ossl_free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_CRL* p) const { X509_CRL_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(TS_RESP_CTX* p) const { TS_RESP_CTX_free(p); }
  void operator()(TS_REQ* p) const { TS_REQ_free(p); }
  void operator()(TS_RESP* p) const { TS_RESP_free(p); }
  void operator()(TS_MSG_IMPRINT* p) const { TS_MSG_IMPRINT_free(p); }
};
template <class T>
using ptr = std::unique_ptr<T, ossl_free>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test pki: ") + what);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  check(static_cast<bool>(in), "cannot read a root file");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ptr<X509> cert_of(const std::string& pem) {
  ptr<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  ptr<X509> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  check(cert != nullptr, "bad certificate");
  return cert;
}

ptr<EVP_PKEY> key_of(const std::string& pem) {
  ptr<BIO> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  ptr<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  check(key != nullptr, "bad key");
  return key;
}

template <class F>
std::string bio_text(F write) {
  ptr<BIO> bio(BIO_new(BIO_s_mem()));
  check(write(bio.get()) == 1, "cannot write");
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

std::string pem_of(X509* cert) {
  return bio_text([&](BIO* b) { return PEM_write_bio_X509(b, cert); });
}
std::string pem_of(EVP_PKEY* key) {
  return bio_text([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

long next_serial() {
  static std::atomic<long> serial{1000};
  return ++serial;
}

enum class kind { authority, signer, timestamping };

// Signers of JWS need RSA keys; one key serves them all, as making RSA keys is slow on a loaded machine.
const std::string& signer_key_pem() {
  static const std::string pem = [] {
    ptr<EVP_PKEY> key(EVP_RSA_gen(2048));
    check(key != nullptr, "no key");
    return pem_of(key.get());
  }();
  return pem;
}

// A certificate signed by `issuer` (self-signed when null): an authority with a new P-256 key, a signer with
// the shared RSA key.
identity make(const char* common_name, const identity* issuer, kind k, long serial, long from, long to,
              const std::vector<std::string>& crl_urls = {}) {
  ptr<EVP_PKEY> key(k == kind::authority ? EVP_EC_gen("P-256") : key_of(signer_key_pem()).release());
  check(key != nullptr, "no key");
  ptr<X509> cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), from);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), to);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Dorad Tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  ptr<X509> issuer_cert = issuer ? cert_of(issuer->certificate_pem) : nullptr;
  ptr<EVP_PKEY> issuer_key = issuer ? key_of(issuer->key_pem) : nullptr;
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer_cert.get()) : name);
  X509* signer = issuer ? issuer_cert.get() : cert.get();
  if (k == kind::authority) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    if (k == kind::timestamping) add_extension(cert.get(), signer, NID_ext_key_usage, "critical,timeStamping");
  }
  if (!crl_urls.empty()) {
    std::string points;
    for (const std::string& url : crl_urls) points += (points.empty() ? "URI:" : ",URI:") + url;
    add_extension(cert.get(), signer, NID_crl_distribution_points, points);
  }
  check(X509_sign(cert.get(), issuer ? issuer_key.get() : key.get(), EVP_sha256()) > 0, "cannot sign");
  return identity{pem_of(cert.get()), pem_of(key.get())};
}

identity project_root(const char* name) {
  const std::filesystem::path folder(PLX_TEST_KEYS_DIR);
  return identity{read_file(folder / (std::string("jws-root-") + name + ".crt")),
                  read_file(folder / (std::string("jws-root-") + name + ".pem"))};
}

struct authorities {
  identity primary = project_root("primary");
  identity legacy = project_root("legacy");
  // Valid for years back, so that a signer stamped while it was valid has a valid issuer at that time.
  identity intermediate =
      make("Dorad Test Signing Intermediate", &primary, kind::authority, 11, -365 * k_day, 3650 * k_day);
  identity legacy_intermediate =
      make("Dorad Test Legacy Intermediate", &legacy, kind::authority, 12, -365 * k_day, 3650 * k_day);
  identity other = make("Unknown Test Authority", nullptr, kind::authority, 13, -k_day, 3650 * k_day);
  identity timestamp_root = make("Dorad Test Time-Stamp Root", nullptr, kind::authority, 14, -k_day, 3650 * k_day);
  identity timestamp = make("Dorad Test Time-Stamping", &timestamp_root, kind::timestamping, 15, -3650 * k_day,
                            3650 * k_day);
  identity untrusted_timestamp =
      make("Unknown Time-Stamping", nullptr, kind::timestamping, 16, -3650 * k_day, 3650 * k_day);
};

const authorities& the_authorities() {
  static const authorities made;
  return made;
}

}  // namespace

const identity& primary_root() { return the_authorities().primary; }
const identity& legacy_root() { return the_authorities().legacy; }
const identity& intermediate() { return the_authorities().intermediate; }
const identity& legacy_intermediate() { return the_authorities().legacy_intermediate; }
const identity& other_authority() { return the_authorities().other; }
const identity& timestamp_root() { return the_authorities().timestamp_root; }
const identity& timestamp_authority() { return the_authorities().timestamp; }
const identity& untrusted_timestamp_authority() { return the_authorities().untrusted_timestamp; }

identity make_signer(const signer_request& request) {
  return make("Dorad Test Data Signer", request.issuer ? request.issuer : &intermediate(), kind::signer,
              request.serial ? request.serial : next_serial(), request.not_before, request.not_after,
              request.crl_urls);
}

std::string serial_of(const std::string& certificate_pem) {
  const ptr<X509> cert = cert_of(certificate_pem);
  BIGNUM* number = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr);
  char* text = BN_bn2dec(number);
  std::string out(text);
  OPENSSL_free(text);
  BN_free(number);
  return out;
}

std::string make_crl(const identity& issuer, const std::vector<std::string>& revoked) {
  const ptr<X509> issuer_cert = cert_of(issuer.certificate_pem);
  const ptr<EVP_PKEY> issuer_key = key_of(issuer.key_pem);
  ptr<X509_CRL> crl(X509_CRL_new());
  X509_CRL_set_version(crl.get(), 1);
  X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(issuer_cert.get()));
  ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
  ASN1_TIME* next = X509_gmtime_adj(nullptr, 7 * k_day);
  X509_CRL_set1_lastUpdate(crl.get(), now);
  X509_CRL_set1_nextUpdate(crl.get(), next);
  for (const std::string& serial : revoked) {
    X509_REVOKED* entry = X509_REVOKED_new();
    BIGNUM* number = nullptr;
    BN_dec2bn(&number, serial.c_str());
    ASN1_INTEGER* value = BN_to_ASN1_INTEGER(number, nullptr);
    X509_REVOKED_set_serialNumber(entry, value);
    X509_REVOKED_set_revocationDate(entry, now);
    X509_CRL_add0_revoked(crl.get(), entry);
    ASN1_INTEGER_free(value);
    BN_free(number);
  }
  ASN1_TIME_free(now);
  ASN1_TIME_free(next);
  X509_CRL_sort(crl.get());
  check(X509_CRL_sign(crl.get(), issuer_key.get(), EVP_sha256()) > 0, "cannot sign the crl");
  unsigned char* der = nullptr;
  const int length = i2d_X509_CRL(crl.get(), &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

namespace {

int stated_time(TS_RESP_CTX*, void* data, long* seconds, long* microseconds) {
  *seconds = static_cast<long>(*static_cast<const std::int64_t*>(data));
  *microseconds = 0;
  return 1;
}

}  // namespace

std::string make_timestamp(const identity& authority, const std::string& data, std::int64_t unix_time) {
  const ptr<X509> cert = cert_of(authority.certificate_pem);
  const ptr<EVP_PKEY> key = key_of(authority.key_pem);
  ptr<TS_RESP_CTX> ctx(TS_RESP_CTX_new());
  check(TS_RESP_CTX_set_signer_cert(ctx.get(), cert.get()) == 1, "no time-stamping certificate");
  TS_RESP_CTX_set_signer_key(ctx.get(), key.get());
  TS_RESP_CTX_set_signer_digest(ctx.get(), EVP_sha256());
  TS_RESP_CTX_add_md(ctx.get(), EVP_sha256());
  ASN1_OBJECT* policy = OBJ_txt2obj("1.3.6.1.4.1.99999.1", 1);
  TS_RESP_CTX_set_def_policy(ctx.get(), policy);
  ASN1_OBJECT_free(policy);
  std::int64_t when = unix_time;
  TS_RESP_CTX_set_time_cb(ctx.get(), stated_time, &when);

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_length = 0;
  EVP_Digest(data.data(), data.size(), digest, &digest_length, EVP_sha256(), nullptr);
  ptr<TS_MSG_IMPRINT> imprint(TS_MSG_IMPRINT_new());
  X509_ALGOR* algorithm = X509_ALGOR_new();
  X509_ALGOR_set0(algorithm, OBJ_nid2obj(NID_sha256), V_ASN1_NULL, nullptr);
  TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm);
  X509_ALGOR_free(algorithm);
  TS_MSG_IMPRINT_set_msg(imprint.get(), digest, static_cast<int>(digest_length));
  ptr<TS_REQ> request(TS_REQ_new());
  TS_REQ_set_version(request.get(), 1);
  TS_REQ_set_msg_imprint(request.get(), imprint.get());
  TS_REQ_set_cert_req(request.get(), 1);
  ptr<BIO> in(BIO_new(BIO_s_mem()));
  check(i2d_TS_REQ_bio(in.get(), request.get()) == 1, "cannot write the request");
  ptr<TS_RESP> response(TS_RESP_create_response(ctx.get(), in.get()));
  PKCS7* token = response ? TS_RESP_get_token(response.get()) : nullptr;
  check(token != nullptr, "no token");
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(token, &der);
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return out;
}

std::string install_timestamp_root(const std::filesystem::path& machine_root, const std::string& relative) {
  const std::filesystem::path file = machine_root / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << timestamp_root().certificate_pem;
  return relative;
}

std::string base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(alphabet[(v >> s) & 63]);
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string base64url(const std::string& bytes) {
  std::string out = base64(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

std::string der_base64(const std::string& certificate_pem) {
  const ptr<X509> cert = cert_of(certificate_pem);
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return base64(bytes);
}

}  // namespace plx::testing::pki
