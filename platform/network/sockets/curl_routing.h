// The machine's address map for the libcurl transfers of its programs, as the machine's sockets follow it: a
// connection to an address that the profile's "network.endpoints" names goes to the loopback endpoint standing
// for it, a loopback destination is reached as it is, and any other destination is refused before a socket
// exists, so that the transfer ends with its connect failure and nothing leaves the host.
//
// Thread safety: may be called from any thread, each call on an easy handle its thread owns.
#pragma once

namespace plx::platform {

// Routes every connection of the easy handle `easy` (a CURL*) through the machine's address map; sets the
// handle's open-socket callback, which the caller must not set again.
void route_curl_connections(void* easy);

}  // namespace plx::platform
