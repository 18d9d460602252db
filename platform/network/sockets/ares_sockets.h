// c-ares channels on the simulated machine: a channel made here sends through the machine's sockets (so a DNS
// server address reaches the loopback endpoint the profile names for it) and knows nothing of the host's
// resolver: the machine's DNS servers, no search domains, DNS lookups only. Callers wait on the channel's
// sockets with the machine's Winsock `select`.
//
// Thread safety: a channel is used by one thread at a time, as c-ares requires.
#pragma once

struct ares_channeldata;

namespace plx::platform {

// ares_init_options with the machine's configuration and sockets; an ares status (0 on success).
int init_machine_ares_channel(ares_channeldata** channel);

}  // namespace plx::platform
