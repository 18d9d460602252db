#include "system/processes/security/rpc_server_account.h"

#include "platform/security/security.h"
#include "platform/windows.h"

namespace plx::systools {

RPC_STATUS RequireLocalSystemServer(RPC_BINDING_HANDLE binding) {
  BYTE system[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(system);
  if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size)) return static_cast<RPC_STATUS>(GetLastError());
  RPC_SECURITY_QOS_V3 qos{};
  qos.Version = RPC_C_SECURITY_QOS_VERSION_3;
  qos.Capabilities = RPC_C_QOS_CAPABILITIES_MUTUAL_AUTH;
  qos.IdentityTracking = RPC_C_QOS_IDENTITY_STATIC;
  qos.ImpersonationType = RPC_C_IMP_LEVEL_IDENTIFY;
  qos.Sid = system;
  return RpcBindingSetAuthInfoExW(binding, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_AUTHN_WINNT, nullptr,
                                  RPC_C_AUTHZ_NONE, reinterpret_cast<RPC_SECURITY_QOS*>(&qos));
}

}  // namespace plx::systools
