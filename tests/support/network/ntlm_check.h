// The proxy side of an NTLM handshake, for the update server standing as a proxy: the challenge (Type 2) that
// answers a client's negotiation (Type 1), and the check of the client's authentication (Type 3) against the
// expected user and password. The challenge offers extended security and carries target information, so the
// client answers with NTLMv2, whose proof the check recomputes (MD4 from OpenSSL's legacy provider, HMAC-MD5).
//
// Thread safety: pure functions.
#pragma once

#include <array>
#include <string>

namespace plx::testing::net::ntlm {

using challenge_bytes = std::array<unsigned char, 8>;

// The message of a "Proxy-Authorization: NTLM <base64>" value; empty for any other value.
std::string message_of(const std::string& header_value);
// 1, 2 or 3 for a message of that type, 0 for anything else.
int message_type(const std::string& message);
// "NTLM <base64>" of a Type 2 message with this server challenge.
std::string challenge_header(const challenge_bytes& challenge);
// Whether a Type 3 message names `user` (without a domain) and proves `password` for `challenge`.
bool authenticates(const std::string& message, const challenge_bytes& challenge, const std::string& user,
                   const std::string& password);

}  // namespace plx::testing::net::ntlm
