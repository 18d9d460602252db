// The Network List Manager over the profile: the connectivity of a connected and an offline machine, flags
// given as a number, and a machine without the class.
#include "platform/com/network_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/com/com.h"
#include "tests/support/machine_fixture.h"

namespace {

TEST(NetworkList, ConnectivityFollowsTheProfile) {
  struct Row {
    const char* name;
    Json::Value connected;     // null: absent
    Json::Value connectivity;  // null: absent
    HRESULT created;
    NLM_CONNECTIVITY answer;
  };
  const Row rows[] = {
      {"default", Json::Value(), Json::Value(), S_OK, NLM_CONNECTIVITY_IPV4_INTERNET},
      {"connected", true, Json::Value(), S_OK, NLM_CONNECTIVITY_IPV4_INTERNET},
      {"offline", false, Json::Value(), S_OK, NLM_CONNECTIVITY_DISCONNECTED},
      {"flags", false, NLM_CONNECTIVITY_IPV6_INTERNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK, S_OK,
       NLM_CONNECTIVITY_IPV6_INTERNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK},
      {"flags none", true, 0, S_OK, NLM_CONNECTIVITY_DISCONNECTED},
      {"unregistered", true, "unregistered", REGDB_E_CLASSNOTREG, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    plx::platform::machine_profile profile;
    if (!row.connected.isNull()) profile.document["network"]["connected"] = row.connected;
    if (!row.connectivity.isNull()) profile.document["network"]["connectivity"] = row.connectivity;
    const plx::testing::temp_machine machine(profile);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    INetworkListManager* manager = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                               reinterpret_cast<void**>(&manager)),
              row.created);
    if (manager) {
      NLM_CONNECTIVITY connectivity = -1;
      EXPECT_EQ(manager->GetConnectivity(&connectivity), S_OK);
      EXPECT_EQ(connectivity, row.answer);
      EXPECT_EQ(manager->GetConnectivity(nullptr), E_POINTER);
      IUnknown* unknown = nullptr;
      EXPECT_EQ(manager->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
      EXPECT_EQ(unknown->Release(), 1u);
      EXPECT_EQ(manager->Release(), 0u);
    }
    CoUninitialize();
  }
}

}  // namespace
