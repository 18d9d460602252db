// What the installed-products tests share: the machine of a product that keeps its data in the installed-
// products registry, with its transport; JSON texts; and a recorder of the events republished on the local
// bus, filled on the broadcaster's thread so that a notification sent with "synchronous" has been handled and
// republished when its broadcast returns.
//
// Threading: the recorder's handler runs on the broadcasting thread; reads take its lock.
#pragma once

#include <json/json.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/serialization/json/json_data.h"
#include "system/registry/registry_functions.h"
#include "routing/client/client.h"
#include "routing/rpc/rpc_module.h"
#include "services/lumic/lumic_data.h"
#include "tests/support/machine_fixture.h"

namespace plx::lumic::testing {

inline Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

inline event_routing::data_ptr JsonHolder(const Json::Value& value) {
  event_routing::data_ptr holder;
  if (Json::Value* slot = serialization::CreateJsonData(holder)) *slot = value;
  return holder;
}

// A fresh machine where this Dorad antivirus module (the test program's identity) keeps its data in the
// installed-products registry, the JSON and record types registered; StartTransport gives the process its
// primary endpoint (a name, or a description with an object UUID), closed at the end.
class LumicMachine : public plx::testing::machine_test {
 protected:
  void SetUp() override {
    machine_test::SetUp();
    DWORD enabled = 1;
    ASSERT_TRUE(registry::set_raw(HKEY_CLASSES_ROOT, L"DoradPersistentStorage", L"LumicEnabled", &enabled, 4, REG_DWORD));
    serialization::EnsureJsonDataTypeRegistered();
    RegisterLumicDataType();
  }
  void TearDown() override {
    if (transport) transport->Close(0);
    machine_test::TearDown();
  }
  void StartTransport(const std::wstring& primary) {
    StartTransport(event_routing::rpc::endpoint_descr{primary, event_routing::rpc::endpoint_kind_global, {}});
  }
  void StartTransport(const event_routing::rpc::endpoint_descr& primary) {
    transport = event_routing::rpc::RpcModuleInterface().Acquire();
    transport->Initialize(primary, event_routing::rpc::RpcEndpointFlags::none, 0, [](std::uint32_t) { return true; },
                          nullptr);
  }
  std::shared_ptr<event_routing::rpc::IModule> transport;
};

struct Republished {
  std::string path;
  std::int64_t target_session = 0;
  std::size_t parameter_count = 0;
  LumicData record;
  bool typed = false;  // the data was the record's holder
};

class RepublishedRecorder {
 public:
  RepublishedRecorder() {
    cookie_ = event_routing::GetEventRouting()->RegisterEventHandler(
        nullptr, "plx.lumic.*",
        [this](const std::string& path, const event_routing::const_data_ptr& data,
               const event_routing::routing_parameters& parameters) {
          Republished seen{path, 0, parameters.size(), {}, false};
          if (const auto found = parameters.find("target_session"); found != parameters.end()) {
            seen.target_session = found->second.numValue;
          }
          if (data) {
            if (auto* typed = serialization::DataAs<serialization::ConcreteData<LumicDataTuple>>(*data)) {
              seen.record = std::get<0>(typed->Value());
              seen.typed = true;
            }
          }
          const std::lock_guard<std::mutex> guard(lock_);
          seen_.push_back(std::move(seen));
          return false;
        },
        nullptr, "lumic tests: republished events");
  }

  std::vector<Republished> Take() {
    const std::lock_guard<std::mutex> guard(lock_);
    return std::exchange(seen_, {});
  }

  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const Republished& r : Take()) paths.push_back(r.path);
    return paths;
  }

 private:
  std::mutex lock_;
  std::vector<Republished> seen_;
  event_routing::cookie_ptr cookie_;
};

}  // namespace plx::lumic::testing
