// Networking of the simulated machine: Winsock ("ws2_32.dll"), Dnsapi ("Dnsapi.dll") and the machine's
// trusted roots. libcurl and c-ares are real; what they reach is set by the profile's "network" section
// (docs/formats/machine-profile.md).
//
// Thread safety: every function may be called from any thread.
#pragma once

#include "platform/crypto/trusted_roots.h"
#include "platform/network/sockets/curl_routing.h"
#include "platform/network/dns/windns.h"
#include "platform/network/sockets/winsock.h"
