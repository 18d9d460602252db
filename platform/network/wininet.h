// WinINet ("Wininet.dll", in every process): the Internet-connection query. The answer comes from the
// profile's "network.connected" (true by default): connected means a LAN connection, offline means FALSE
// with the offline flag.
//
// Thread safety: any thread; the profile does not change while attached.
#pragma once

#include "platform/base/types.h"

constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;
constexpr DWORD INTERNET_CONNECTION_CONFIGURED = 0x40;

// `flags` (optional) receives the connection's kind; `reserved` must be 0 (else FALSE with
// ERROR_INVALID_PARAMETER).
BOOL WINAPI InternetGetConnectedState(LPDWORD flags, DWORD reserved);
