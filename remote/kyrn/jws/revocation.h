// The revocation check of a signer's certificate against the CRLs its distribution points name, fetched over
// http or https through the CRL caches (crl_cache.h). A list counts only when its issuer is the
// certificate's issuer and its signature verifies with that issuer's key; any other list, an unreadable one
// and a failed fetch give no revocation information. Distribution points of other schemes are never read.
//
// Threading: any thread.
#pragma once

#include <string>

#include "remote/kyrn/jws/jws_log.h"

namespace plx::jwsutils {

// Returns when the certificate is listed as revoked in none of the lists that could be obtained. Errors:
// 0x8007000E "X509 object creation failed", 13 "Loading certificate from string failed", 0x80092010
// (CRYPT_E_REVOKED) "certificate is revoked". `issuer_pem` is the certificate's issuer as its chain verified.
void CheckRevocation(const std::string& certificate_pem, const std::string& issuer_pem, const Logger& logger);

}  // namespace plx::jwsutils
