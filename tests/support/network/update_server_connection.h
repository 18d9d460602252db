// One connection of the local update server (update_server.h), plain or over TLS, with the NTLM state of a
// proxy connection. Shared by the HTTP/1.1 and HTTP/2 halves of the server.
//
// Thread safety: a connection belongs to the one server thread that serves it.
#pragma once

#include <sys/socket.h>

#include <openssl/ssl.h>

#include "tests/support/network/ntlm_check.h"
#include "tests/support/network/update_server.h"

namespace plx::testing::net {

// One accepted connection, plain or over TLS.
struct update_server::connection {
  int socket;
  SSL* ssl = nullptr;
  ntlm::challenge_bytes challenge{};  // the NTLM challenge sent on this connection
  bool challenged = false;
  bool ntlm_admitted = false;
  long long receive(char* bytes, std::size_t size) {
    if (ssl) return SSL_read(ssl, bytes, static_cast<int>(size));
    return ::recv(socket, bytes, size, 0);
  }
  bool send(const char* data, std::size_t size) {
    while (size > 0) {
      const long long sent = ssl ? SSL_write(ssl, data, static_cast<int>(size)) : ::send(socket, data, size, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }
};

}  // namespace plx::testing::net
