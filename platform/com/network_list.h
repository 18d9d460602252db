// The Network List Manager: the machine's answer to "is there Internet connectivity", from the profile's
// `network.connectivity` (flags, or "unregistered" for a machine without the class), else from
// `network.connected`: IPv4 Internet while connected, disconnected otherwise.
//
// Thread safety: an object may be used from any thread; each query reads the profile.
#pragma once

#include "platform/com/com_objects.h"

using NLM_CONNECTIVITY = int;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_DISCONNECTED = 0;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV4_NOTRAFFIC = 0x1;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV6_NOTRAFFIC = 0x2;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV4_SUBNET = 0x10;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV4_LOCALNETWORK = 0x20;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV4_INTERNET = 0x40;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV6_SUBNET = 0x100;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV6_LOCALNETWORK = 0x200;
constexpr NLM_CONNECTIVITY NLM_CONNECTIVITY_IPV6_INTERNET = 0x400;

extern const CLSID CLSID_NetworkListManager;
extern const IID IID_INetworkListManager;

struct INetworkListManager : IDispatch {
  // E_POINTER without an out-parameter.
  virtual HRESULT GetConnectivity(NLM_CONNECTIVITY* connectivity) = 0;

 protected:
  ~INetworkListManager() = default;
};

namespace plx::platform::detail {

// REGDB_E_CLASSNOTREG for any other class, and for this one on a machine that has it unregistered.
HRESULT create_network_list_object(const CLSID& clsid, const IID& iid, void** object);

}  // namespace plx::platform::detail
