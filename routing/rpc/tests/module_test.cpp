// The transport module: one initialisation with its primary endpoint, endpoints sharing the registration of
// their object UUID, the endpoints' names served once per process and refused while another process serves
// them, the ad-hoc announcements and enumeration, the liveness probe, the close, and the translation of
// typed bytes to JSON.
#include <gtest/gtest.h>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "platform/objects/objects.h"
#include "platform/processes/processes.h"
#include "platform/windows.h"
#include "routing/rpc/data/transport_types.h"
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"
#include "routing/rpc/tests/support/endpoints.h"
#include "tasks/cancel/cancellation.h"
#include "tasks/processor/tasks/wait_task.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace plx::event_routing;
using namespace plx::event_routing::rpc;
using namespace plx::event_routing::rpc::testing;
namespace impl = plx::event_routing::rpc::impl;

// The tests ask the process's module for endpoints and then check what it says of them: lookup by
// descriptor, registration, enumeration and probe. Their descriptors are of the global kind, so an
// endpoint's name carries no session suffix. A name conflict is made with a real second process,
// which the fixture starts and ends. Closing is final: lookups then find nothing, and a further
// Initialize is refused just as a second one is. The remaining tests follow an endpoint's tasks
// through Stop, its announcements on a separate routing, and a bus request that the module
// answers.
endpoint_descr named(const std::wstring& name, GUID object = {}) { return {name, endpoint_kind_global, object}; }

// Keeps the handles of the peer processes a test starts and ends those processes before it
// releases this process's registrations.
class TransportModule : public plx::testing::scaled_machine_test {
 protected:
  void TearDown() override {
    for (HANDLE peer : peers_) {
      TerminateProcess(peer, 0);
      // TerminateProcess returns before the process has ended. The wait makes sure that it is
      // gone, and with it its hold on the endpoint name.
      WaitForSingleObject(peer, INFINITE);
      CloseHandle(peer);
    }
    impl::GetModule().ReleaseRegistrations();
    scaled_machine_test::TearDown();
  }

  // The runtime's test peer serving `endpoint`, once it listens.
  void start_peer(const std::wstring& endpoint) {
    plx::testing::install_peer(machine().host_c("Program Files/Test/rpc_peer.exe"), "rpc_peer");
    // Created before the process, so it exists when the peer looks it up by the name given as the
    // last argument.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"module_test_ready");
    // Kept in a modifiable string, as CreateProcessW may write to its command line. The quotes
    // hold a path or a name with spaces, such as "held elsewhere", together as one argument.
    std::wstring line = L"\"C:\\Program Files\\Test\\rpc_peer.exe\" serve \"" + endpoint + L"\" module_test_ready";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    CloseHandle(pi.hThread);
    // Stored before the wait, so that TearDown still ends the process when the assertion below
    // fails.
    peers_.push_back(pi.hProcess);
    // The wait ends with whichever comes first. The event has index 0, so WAIT_OBJECT_0 means that
    // the peer listens, and WAIT_OBJECT_0 + 1 that it has ended without getting there.
    HANDLE both[2] = {ready, pi.hProcess};
    ASSERT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0) << "the peer ended early";
    CloseHandle(ready);
  }

  std::vector<HANDLE> peers_;
};

TEST_F(TransportModule, OneInitialisationWhoseEndpointAcceptsEverything) {
  impl::Module& module = impl::GetModule();
  EXPECT_EQ(module.GetPrimaryEndpoint(), nullptr);
  const auto primary = module.Initialize(named(L"primary"), 0, 3, TrustAll(), nullptr);
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(module.GetPrimaryEndpoint(), primary);
  // No mask was added: the primary endpoint accepts any event and request from the start.
  EXPECT_TRUE(primary->IsEventAccepted("any.path"));
  EXPECT_TRUE(primary->IsRequestOrDriftonAccepted("any.request"));
  try {
    module.Initialize(named(L"second"), 0, 3, TrustAll(), nullptr);
    ADD_FAILURE() << "initialised twice";
  } catch (const module_already_initialized& e) {
    EXPECT_STREQ(e.what(), "event_routing_rpc: Module has been already initialized");
  }
  EXPECT_EQ(module.GetPrimaryEndpoint(), primary);
  EXPECT_EQ(module.GetEndpoint(named(L"second")), nullptr) << "the refused one never started";

  module.Close(0);
  EXPECT_EQ(module.GetEndpoint(named(L"primary")), nullptr);
  // Close ends the endpoints but makes no room for another initialisation.
  EXPECT_THROW(module.Initialize(named(L"third"), 0, 3, TrustAll(), nullptr), module_already_initialized);
}

TEST_F(TransportModule, TheModuleInterfaceReachesTheProcesssModule) {
  const std::shared_ptr<plx::event_routing::rpc::IModule> module = RpcModuleInterface().Acquire();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetPrimaryEndpoint(), nullptr);
  module->Initialize(named(L"primary"), RpcEndpointFlags::none, 5, TrustAll(), nullptr);
  const std::shared_ptr<IRpcEndpoint> primary = module->GetPrimaryEndpoint();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->GetEndpointDescr().name, L"primary");
  EXPECT_EQ(primary->GetTrustLevel(), 5);
  EXPECT_EQ(primary->InterfaceVersion(), 13u);
  EXPECT_THROW(module->Initialize(named(L"other"), RpcEndpointFlags::none, 5, TrustAll(), nullptr),
               module_already_initialized);
  EXPECT_EQ(module->GetEndpoint(named(L"primary")), primary);
  EXPECT_EQ(module->GetSessionId(), impl::GetModule().GetSessionId());

  // The 1 is the trust level and the 42 the auxiliary value, which is read back below.
  const auto extra = module->CreateEndpoint(named(L"extra"), RpcEndpointFlags::CustomDataAsJson, 1, 42, TrustAll(),
                                            nullptr);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->GetAuxiliaryValue(), 42);
  EXPECT_TRUE(module->IsEndpointRunning(named(L"extra"), 0));
  EXPECT_FALSE(extra->IsConnectedTo(L"primary"));
  // The unit is the task library's, 1000 to the millisecond, so this is 1.5 seconds.
  extra->SetDefaultCallTimeout(1500000);
  EXPECT_EQ(extra->GetDefaultCallTimeout(), 1500000);

  // No trust level is passed here; the endpoint gets -1000, and the module finds it like one made
  // through its own method.
  const auto public_endpoint = CreateRpcEndpoint(named(L"product-public-endpoint"), TrustAll(), nullptr);
  ASSERT_NE(public_endpoint, nullptr);
  EXPECT_EQ(public_endpoint->GetTrustLevel(), -1000);
  EXPECT_EQ(public_endpoint->GetAuxiliaryValue(), 0);
  EXPECT_EQ(module->GetEndpoint(named(L"product-public-endpoint")), public_endpoint);

  module->Close(0);
  EXPECT_EQ(module->GetEndpoint(named(L"primary")), nullptr);
  EXPECT_THROW(module->Initialize(named(L"again"), RpcEndpointFlags::none, 5, TrustAll(), nullptr),
               module_already_initialized);
}

TEST_F(TransportModule, EndpointsOfOneObjectShareTheirRegistrationAndAreFoundByNameAndObject) {
  impl::Module& module = impl::GetModule();
  const GUID object = {0xabcdef01, 0x2345, 0x6789, {1, 2, 3, 4, 5, 6, 7, 8}};
  const auto first = module.CreateEndpoint(named(L"first", object), 0, 0, TrustAll(), nullptr);
  const auto second = module.CreateEndpoint(named(L"second", object), 0, 0, TrustAll(), nullptr);
  const auto plain = module.CreateEndpoint(named(L"plain"), 0, 0, TrustAll(), nullptr);
  // The registration goes by the object: two names with one UUID share a flag, and the endpoint
  // without an object has another.
  EXPECT_EQ(first->GetRegistrationFlag(), second->GetRegistrationFlag());
  EXPECT_NE(first->GetRegistrationFlag(), plain->GetRegistrationFlag());
  EXPECT_EQ(module.GetEndpoint(named(L"first", object)), first);
  // No endpoint has both this name and this object, so the lookup falls back to the name alone.
  EXPECT_EQ(module.GetEndpoint(named(L"plain", object)), plain) << "found through its name";
  EXPECT_EQ(module.GetEndpoint(named(L"nobody")), nullptr);
}

TEST_F(TransportModule, AnEndpointNameServedHereStartsAgainAtOnceAndOneServedElsewhereIsRefused) {
  impl::Module& module = impl::GetModule();
  const auto first = module.CreateEndpoint(named(L"twice"), 0, 0, TrustAll(), nullptr);
  // The first endpoint is still held at this point, so its name is in use when the second one
  // starts.
  const auto again = module.CreateEndpoint(named(L"twice"), 0, 0, TrustAll(), nullptr);
  EXPECT_NE(again, nullptr);

  // Returns once the peer listens, so the name is surely taken before this process asks for it.
  start_peer(L"held elsewhere");
  try {
    module.CreateEndpoint(named(L"held elsewhere"), 0, 0, TrustAll(), nullptr);
    ADD_FAILURE() << "the name is served by another process";
  } catch (const plx::exceptions::error& e) {
    EXPECT_EQ(e.code(), RPC_S_DUPLICATE_ENDPOINT);
    EXPECT_STREQ(e.what(), "Cannot register RPC server - 'held elsewhere' endpoint is already registered by some "
                           "other application.");
  }
  // The refused start must not leave an entry behind in the module.
  EXPECT_EQ(module.GetEndpoint(named(L"held elsewhere")), nullptr);
}

TEST_F(TransportModule, TheWaitForANameServedElsewhereEndsWithTheCancellationOfItsTask) {
  start_peer(L"held elsewhere");
  // Run on this thread, and cancelled as it begins: the start's first refused attempt waits, and that
  // wait leaves at once instead of ten attempts ending in 1740.
  std::shared_ptr<plx::tasklib::basic_task> self;
  // The body needs its own task, which exists only after make_task has returned, so it captures
  // the still empty pointer by reference.
  const auto created = plx::tasklib::make_task("start", [&] {
    // Cancelling before the start means that the wait already finds the cancellation, so the test
    // needs neither a second thread nor any timing.
    self->cancel();
    impl::GetModule().CreateEndpoint(named(L"held elsewhere"), 0, 0, TrustAll(), nullptr);
  });
  // Has to be set before run, because the body uses it in its first statement.
  self = created;
  created->run(true);
  EXPECT_THROW(plx::tasklib::task<void>(created).get(), plx::tasklib::canceled_exception);
  EXPECT_EQ(impl::GetModule().GetEndpoint(named(L"held elsewhere")), nullptr);
}

TEST_F(TransportModule, StopGivesTheEndpointsTasksItsTimeOutAndThenCancelsThem) {
  const auto endpoint = impl::GetModule().CreateEndpoint(named(L"stopped"), 0, 0, TrustAll(), nullptr);
  // This event stays unset, while the next one is created set: one wait can end at once, the other
  // only through a cancel.
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  // A result of 7 means that the object was signalled, 1 that the wait timed out, so the two
  // endings cannot be mixed up.
  const auto answer = [](bool timed_out) -> unsigned long { return timed_out ? 1 : 7; };
  auto finishing = plx::tasklib::wait_for_object(*endpoint->GetTasks(), "finishing", done, nullptr,
                                                 plx::threading::infinite, answer);
  // Without a limit, Stop leaves the task all the time it needs, which is short as its event is
  // already set.
  endpoint->Stop(plx::threading::infinite);
  EXPECT_EQ(finishing.get(), 7u) << "a task that ends within the time-out is not cancelled";

  const auto other = impl::GetModule().CreateEndpoint(named(L"stopped at once"), 0, 0, TrustAll(), nullptr);
  auto held = plx::tasklib::wait_for_object(*other->GetTasks(), "held", never, nullptr, plx::threading::infinite,
                                            answer);
  // The held task has no time-out of its own, so with no time allowed only the cancel can end it
  // and let Stop return.
  other->Stop(0);
  EXPECT_TRUE(held.is_ready()) << "Stop waited for the cancelled task";
  EXPECT_THROW(held.get(), plx::tasklib::canceled_exception);
  // Both waits have ended by now, so no task still uses the handles.
  CloseHandle(never);
  CloseHandle(done);
}

TEST_F(TransportModule, NewEndpointsAreAnnouncedOnTheAdHocRoutingListedAndProbed) {
  // Both recorders are in place before the first endpoint is created, or its announcement could be
  // missed. This one listens on the main routing, to show that nothing arrives there.
  EventRecorder main_routing("event_routing.rpc.endpoint.created");
  EventRecorder ad_hoc("event_routing.rpc.endpoint.created", GetEventRoutingFor(impl::k_ad_hoc_routing));
  impl::Module& module = impl::GetModule();
  const auto one = module.CreateEndpoint(named(L"one"), 0, 0, TrustAll(), nullptr);
  const auto two = module.CreateEndpoint(named(L"two"), 0, 0, TrustAll(), nullptr);

  std::vector<std::wstring> listed;
  for (const full_endpoint_descr& d : module.EnumerateAdHocEndpoints()) listed.push_back(d.endpoint_name);
  // Sorted, so that the test does not depend on the order of the enumeration.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"one", L"two"}));
  EXPECT_TRUE(module.IsEndpointRunning(named(L"one"), 0));
  EXPECT_FALSE(module.IsEndpointRunning(named(L"nobody"), 0));

  // "one" hears its own announcement and that of "two", "two" its own: the sends are asynchronous.
  std::vector<recorded_event> heard;
  // Three and not four, because "two" did not exist yet when "one" was announced.
  while (heard.size() < 3) {
    for (auto& e : ad_hoc.Take()) heard.push_back(std::move(e));
    if (heard.size() < 3) Sleep(1);
  }
  EXPECT_EQ(heard.size(), 3u);
  for (const recorded_event& e : heard) {
    EXPECT_EQ(e.parameters.at("endpoint_trust_level").numValue, impl::k_lowest_trust_level);
    EXPECT_EQ(e.parameters.at("rpc_sender_process").numValue, GetCurrentProcessId());
    // The order of arrival is open, so each text may name either endpoint.
    EXPECT_TRUE(e.text == one->GetFullDescription().connection_string ||
                e.text == two->GetFullDescription().connection_string);
  }
  EXPECT_TRUE(main_routing.Take().empty()) << "never on the main routing";

  // Stopping is enough to take the endpoint off the list, although the test still holds a pointer
  // to it.
  one->Stop(0);
  listed.clear();
  for (const full_endpoint_descr& d : module.EnumerateAdHocEndpoints()) listed.push_back(d.endpoint_name);
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"two"}));
}

TEST_F(TransportModule, TypedBytesTranslateToTheJsonOfTheirType) {
  // The result is not used: the call makes sure that the module exists before the bus is asked to
  // translate.
  impl::GetModule();
  const data_ptr text_data = MakeStringData("abc");
  const std::uint8_t* form = nullptr;
  const std::size_t size = text_data->GetData().GetSerializedData(&form);
  // Copied into a vector, from which each translation below fills its own input.
  const std::vector<std::uint8_t> bytes(form, form + size);
  const auto translate = [&](const std::string& type) {
    data_ptr input = plx::serialization::BinSerialization()->CreateData(TypedBytes::data_type_name);
    plx::serialization::DataAs<plx::serialization::ConcreteData<TypedBytes>>(*input)->SetValue(TypedBytes{type, bytes});
    data_ptr output;
    data_ptr error;
    EXPECT_TRUE(GetRequestRouting()->SendRequest("event_routing.translate_bin_to_json", input, output, error, {}));
    // A missing output becomes the text "no result", which is not null, so it cannot pass for the
    // null expected of an unknown type.
    auto* result = output ? plx::serialization::DataAs<plx::serialization::ConcreteData<JsonResult>>(*output) : nullptr;
    return result ? result->Value().value : Json::Value("no result");
  };
  const Json::Value text = translate("string");
  EXPECT_FALSE(text.isNull()) << text.toStyledString();
  // The expected value is made from the data object directly, so the way through the bytes is
  // checked against the way without them.
  EXPECT_EQ(text, plx::serialization::JsonConversion()->DataToJson(text_data));
  // An unknown type still counts as handled: the request returns true and only the value in its
  // result is null.
  EXPECT_TRUE(translate("no.such.type").isNull());
}

}  // namespace
