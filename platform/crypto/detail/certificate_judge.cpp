// Chain judgement over OpenSSL with the machine's roots (see certificate_judge.h).
#include "platform/crypto/detail/certificate_judge.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "platform/network/detail/host_sockets.h"
#include "platform/machine/time/time.h"
#include "platform/crypto/trusted_roots.h"

namespace plx::platform::detail {

namespace {

struct x509_free {
  void operator()(X509* c) const { X509_free(c); }
};
using x509_ptr = std::unique_ptr<X509, x509_free>;

x509_ptr from_der(const std::vector<std::uint8_t>& der) {
  // The decoder advances this pointer, hence the local copy. Bytes that cannot be parsed give a
  // null result.
  const unsigned char* p = der.data();
  return x509_ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

std::vector<std::uint8_t> to_der(X509* c) {
  // The first call only measures; the second writes into the buffer and moves the pointer it is
  // given.
  const int n = i2d_X509(c, nullptr);
  if (n <= 0) return {};
  std::vector<std::uint8_t> der(static_cast<std::size_t>(n));
  unsigned char* p = der.data();
  i2d_X509(c, &p);
  return der;
}

time_t machine_now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // From 100-nanosecond ticks since 1601 to seconds since 1970: 116444736000000000 ticks give 0.
  return static_cast<time_t>(ticks / 10000000ull - 11644473600ull);
}

// Filled by note_problem while OpenSSL verifies; judge_chain copies it into the verdict.
struct findings {
  bool untrusted = false;
  bool expired = false;
};
int findings_index() {
  // The slot is reserved once for the process and shared by all verifications.
  static const int index = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Records every problem and goes on, so that one pass finds them all.
int note_problem(int ok, X509_STORE_CTX* context) {
  if (ok) return 1;
  auto* f = static_cast<findings*>(X509_STORE_CTX_get_ex_data(context, findings_index()));
  const int error = X509_STORE_CTX_get_error(context);
  // Only the two date errors count as expired; every other problem makes the chain untrusted.
  if (error == X509_V_ERR_CERT_HAS_EXPIRED || error == X509_V_ERR_CERT_NOT_YET_VALID) {
    f->expired = true;
  } else {
    f->untrusted = true;
  }
  return 1;
}

}  // namespace

chain_verdict judge_chain(const std::vector<std::vector<std::uint8_t>>& chain, const std::string& name) {
  chain_verdict v;
  if (chain.empty()) {
    v.malformed = v.untrusted = true;
    return v;
  }
  x509_ptr leaf = from_der(chain.front());
  // Only an unreadable leaf ends the judgement; other unreadable certificates are left out further
  // down.
  if (!leaf) {
    v.malformed = v.untrusted = true;
    return v;
  }
  X509_STORE* store = X509_STORE_new();
  const std::string pem = trusted_roots_pem();
  if (BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))) {
    while (X509* root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store, root);
      X509_free(root);
    }
    BIO_free(bio);
  }
  STACK_OF(X509)* offered = sk_X509_new_null();
  // The certificates after the leaf only help to build a path; being offered does not make them
  // trusted.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (x509_ptr c = from_der(chain[i])) sk_X509_push(offered, c.release());
  }
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  findings f;
  X509_STORE_CTX_init(context, store, leaf.get(), offered);
  // The callback reads its findings from here, so they must be attached before verification
  // starts.
  X509_STORE_CTX_set_ex_data(context, findings_index(), &f);
  X509_STORE_CTX_set_verify_cb(context, &note_problem);
  // Validity dates are judged by the machine's clock through GetSystemTimeAsFileTime.
  X509_VERIFY_PARAM_set_time(X509_STORE_CTX_get0_param(context), machine_now());
  // The callback overrules the problems it is shown, so a failure here is one it could not, and
  // counts as untrusted.
  if (X509_verify_cert(context) != 1) f.untrusted = true;
  if (STACK_OF(X509)* built = X509_STORE_CTX_get1_chain(context)) {
    // The built path runs from the leaf upwards and may include a root the peer did not send.
    for (int i = 0; i < sk_X509_num(built); ++i) v.chain.push_back(to_der(sk_X509_value(built, i)));
    sk_X509_pop_free(built, X509_free);
  }
  if (v.chain.empty()) v.chain.push_back(chain.front());
  X509_STORE_CTX_free(context);
  sk_X509_pop_free(offered, X509_free);
  X509_STORE_free(store);
  v.untrusted = f.untrusted;
  v.expired = f.expired;
  if (!name.empty()) {
    std::string host = name;
    // An IPv6 literal may come in brackets: "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    net_endpoint literal;
    // Addresses are matched against the certificate's IP entries and other names against its host
    // names. Anything but 1, including an error, counts as a wrong name; an empty name skips the
    // check.
    const int match = parse_any_address(host, &literal) ? X509_check_ip_asc(leaf.get(), host.c_str(), 0)
                                                         : X509_check_host(leaf.get(), host.data(), host.size(),
                                                                           X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr);
    v.wrong_name = match != 1;
  }
  return v;
}

}  // namespace plx::platform::detail
