#include "platform/com/network_list.h"

#include <json/json.h>

#include "platform/com/detail/com_counted.h"
#include "platform/machine/machine.h"

const CLSID CLSID_NetworkListManager = {0xDCB00C01, 0x570F, 0x4A9B, {0x8D, 0x69, 0x19, 0x9F, 0xDB, 0xA5, 0x72, 0x3B}};
const IID IID_INetworkListManager = {0xDCB00000, 0x570F, 0x4A9B, {0x8D, 0x69, 0x19, 0x9F, 0xDB, 0xA5, 0x72, 0x3B}};

namespace plx::platform::detail {

namespace {

const Json::Value& network() { return current_machine().profile().document["network"]; }

class network_list_manager final : public counted<INetworkListManager> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override {
    return answer(iid, object, {&IID_IUnknown, &IID_IDispatch, &IID_INetworkListManager});
  }
  HRESULT GetConnectivity(NLM_CONNECTIVITY* connectivity) override {
    if (!connectivity) return E_POINTER;
    const Json::Value& flags = network()["connectivity"];
    if (flags.isIntegral()) {
      *connectivity = flags.asInt();
    } else {
      const Json::Value& connected = network()["connected"];
      *connectivity = connected.isBool() && !connected.asBool() ? NLM_CONNECTIVITY_DISCONNECTED
                                                                 : NLM_CONNECTIVITY_IPV4_INTERNET;
    }
    return S_OK;
  }
};

}  // namespace

HRESULT create_network_list_object(const CLSID& clsid, const IID& iid, void** object) {
  if (!(clsid == CLSID_NetworkListManager)) return REGDB_E_CLASSNOTREG;
  const Json::Value& flags = network()["connectivity"];
  if (flags.isString() && flags.asString() == "unregistered") return REGDB_E_CLASSNOTREG;
  auto* manager = new network_list_manager;
  const HRESULT hr = manager->QueryInterface(iid, object);
  manager->Release();
  return hr;
}

}  // namespace plx::platform::detail
