// The Internet-connection query of the simulated machine (see wininet.h).
#include "platform/network/wininet.h"

#include "platform/base/errors.h"
#include "platform/machine/machine.h"

BOOL WINAPI InternetGetConnectedState(LPDWORD flags, DWORD reserved) {
  if (reserved != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const Json::Value& v = plx::platform::current_machine().profile().document["network"]["connected"];
  const bool connected = !v.isBool() || v.asBool();
  if (flags) *flags = connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
  SetLastError(0);
  return connected ? TRUE : FALSE;
}
