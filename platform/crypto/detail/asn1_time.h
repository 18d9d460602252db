// An ASN.1 time (UTCTime or GeneralizedTime) as a FILETIME, whole seconds; zero for none or an unreadable one.
//
// Thread safety: pure function.
#pragma once

#include <openssl/asn1.h>

#include "platform/base/types.h"

namespace plx::platform::detail {

FILETIME filetime_of(const ASN1_TIME* t);

}  // namespace plx::platform::detail
