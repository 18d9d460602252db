/*
 * Checks one certificate against the revocation lists named in its own extension. CheckRevocation
 * parses the certificate, collects the URLs with DistributionPoints, fetches each http or https
 * list through GetCrlContent and hands the bytes to ListsAsRevoked. The first list that names the
 * serial number ends the loop with an exception; a list that gives no answer is logged and the
 * next URL is tried. OpenSSL's error queue is cleared after parse and verification failures, so
 * that later OpenSSL calls on the thread do not find stale entries.
 */
#include "remote/kyrn/jws/revocation.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "remote/kyrn/jws/crl_cache.h"
#include "remote/kyrn/jws/openssl_objects.h"

namespace plx::jwsutils {

namespace {

constexpr const char* k_source = "505EA5D2";

// Copies by length, because an ASN.1 string need not end in a null character.
std::string Text(const ASN1_STRING* value) {
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                     static_cast<std::size_t>(ASN1_STRING_length(value)));
}

// The URLs of the distribution points in extension order: the URIs of full names, the entry texts of names
// relative to the CRL issuer.
std::vector<std::string> DistributionPoints(X509* certificate) {
  std::vector<std::string> urls;
  // The decoded extension is a new object that this function owns; null also stands for a
  // certificate without the extension.
  auto* points = static_cast<CRL_DIST_POINTS*>(X509_get_ext_d2i(certificate, NID_crl_distribution_points, nullptr, nullptr));
  if (!points) return urls;
  for (int i = 0; i < sk_DIST_POINT_num(points); ++i) {
    const DIST_POINT* point = sk_DIST_POINT_value(points, i);
    // The name is optional in a distribution point, and the type test below would dereference null
    // without this check.
    if (!point->distpoint) continue;
    if (point->distpoint->type == 0) {
      GENERAL_NAMES* names = point->distpoint->name.fullname;
      for (int n = 0; n < sk_GENERAL_NAME_num(names); ++n) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, n);
        if (name->type == GEN_URI) urls.push_back(Text(name->d.uniformResourceIdentifier));
      }
    } else if (point->distpoint->type == 1) {
      STACK_OF(X509_NAME_ENTRY)* entries = point->distpoint->name.relativename;
      for (int n = 0; n < sk_X509_NAME_ENTRY_num(entries); ++n) {
        urls.push_back(Text(X509_NAME_ENTRY_get_data(sk_X509_NAME_ENTRY_value(entries, n))));
      }
    }
  }
  CRL_DIST_POINTS_free(points);
  return urls;
}

bool IsHttpUrl(const std::string& url) {
  const auto starts = [&](const char* scheme) {
    const std::string s(scheme);
    if (url.size() < s.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
    }
    return true;
  };
  return starts("http://") || starts("https://");
}

// Whether `content` is a DER CRL of `issuer`, signed with its key, that lists `serial`. False for any other list.
bool ListsAsRevoked(const std::string& content, X509* issuer, const ASN1_INTEGER* serial, const Logger& logger) {
  const auto* cursor = reinterpret_cast<const unsigned char*>(content.data());
  CrlPtr crl(d2i_X509_CRL(nullptr, &cursor, static_cast<long>(content.size())));
  if (!crl) {
    ERR_clear_error();
    WriteLog(logger, k_source, log::warning, __LINE__, "crl content is not a revocation list");
    return false;
  }
  // Borrowed from the issuer, so it is not freed here.
  EVP_PKEY* key = issuer ? X509_get0_pubkey(issuer) : nullptr;
  // The order matters: the null issuer is tested before its name is read, and the key before it is
  // used to verify. The name comparison also comes before the costlier signature check.
  if (!issuer || X509_NAME_cmp(X509_CRL_get_issuer(crl.get()), X509_get_subject_name(issuer)) != 0 || !key ||
      X509_CRL_verify(crl.get(), key) != 1) {
    ERR_clear_error();
    WriteLog(logger, k_source, log::warning, __LINE__, "crl is not signed by the certificate's issuer");
    return false;
  }
  // Null when the list has no entries; the count is then -1 and the loop does not run.
  STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(crl.get());
  for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
    if (ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(sk_X509_REVOKED_value(revoked, i)), serial) == 0) return true;
  }
  return false;
}

}  // namespace

void CheckRevocation(const std::string& certificate_pem, const std::string& issuer_pem, const Logger& logger) {
  BioPtr bio(BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size())));
  if (!bio) throw exceptions::error(static_cast<int>(0x8007000E), "X509 object creation failed");
  X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!certificate) {
    ERR_clear_error();
    throw exceptions::error(13, "Loading certificate from string failed");
  }
  const std::vector<std::string> urls = DistributionPoints(certificate.get());
  if (urls.empty()) return;
  // Points into the certificate, which therefore has to stay alive through the loop.
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate.get());
  // Null when the issuer's text holds no readable certificate. The lists are still fetched then,
  // but ListsAsRevoked rejects each of them.
  const X509Ptr issuer = CertificateFromPem(issuer_pem);
  ERR_clear_error();
  for (const std::string& url : urls) {
    WriteLog(logger, k_source, log::info, __LINE__, "Processing URL: {}", url);
    if (!IsHttpUrl(url)) {
      WriteLog(logger, k_source, log::warning, __LINE__, "Skipping CRL URL of another scheme than http or https: {}", url);
      continue;
    }
    const std::string content = GetCrlContent(url, logger);
    if (content.empty()) {
      WriteLog(logger, k_source, log::warning, __LINE__, "crl content is empty");
      continue;
    }
    if (ListsAsRevoked(content, issuer.get(), serial, logger)) {
      throw exceptions::error(static_cast<int>(0x80092010), "certificate is revoked");
    }
  }
}

}  // namespace plx::jwsutils
