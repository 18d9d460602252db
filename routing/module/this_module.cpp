#include "routing/module/this_module.h"

#include <mutex>

#include "base/log/front_end.h"
#include "framework/mi/module_wrapper.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/module_type_registrations.h"
#include "routing/client/errors.h"
#include "routing/module/enumerate_handlers.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/window/in_wnd_proc_handling.h"

namespace plx::event_routing {

namespace impl {

namespace {

constexpr const char* k_source = "7E0A0106";
constexpr const char* k_empty_tuple_type = "class std::tuple<>";

std::atomic<std::uint32_t> event_counter{0};
std::atomic<std::uint32_t> request_counter{0};
std::atomic<std::uint32_t> drifton_counter{0};

std::uint32_t next_event_id() { return event_counter.fetch_add(1) + 1; }

std::vector<enumerate_handlers::handler_entry> entries_of(const handler_list_t& list) {
  std::vector<enumerate_handlers::handler_entry> entries;
  entries.reserve(list.size());
  for (const auto& [path, description] : list) entries.push_back({path, description});
  return entries;
}

// Answers only a request without input (the empty tuple); the answer replaces the output holder.
template <class Answer, class Fill>
request_handler enumerate_handler(const char* answer_type, Fill fill) {
  return [answer_type, fill](const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr&,
                             const routing_parameters& parameters) {
    if (input && input->GetData().GetTypeName() != k_empty_tuple_type) return false;
    data_ptr created = serialization::BinSerialization()->CreateData(answer_type);
    auto* data = created ? serialization::DataAs<serialization::ConcreteData<Answer>>(*created) : nullptr;
    if (!data) throw data_type_not_registered("Request", path, parameters, answer_type);
    Answer answer;
    fill(answer.first);
    data->SetValue(std::move(answer));
    output = std::move(created);
    return true;
  };
}

}  // namespace

ThisModule::ThisModule()
    : events_(std::make_shared<EventRoutingImpl>(&next_event_id)),
      named_(std::make_shared<const named_list>()),
      requests_(std::make_shared<RequestRoutingImpl>(this)),
      driftons_(std::make_shared<DriftonRoutingImpl>(this)) {
  static std::once_flag types_registered;
  std::call_once(types_registered,
                 [] { enumerate_handlers::RegisterAnswerTypes(serialization::ModuleTypeRegistrations()); });
  register_enumerate_handlers();
}

ThisModule::~ThisModule() {
  registrations_.clear();
  try {
    events_->WaitForAsyncHandlers();
    requests_->WaitForAsyncHandlers();
    driftons_->WaitForAsyncHandlers();
  } catch (const std::exception& failure) {
    log::Error(site(k_source, __LINE__), failure, "plx::event_routing::impl::ThisModule::~ThisModule");
  }
  registrations_.clear();
  requests_->DetachModule();
  driftons_->DetachModule();
  driftons_.reset();
  requests_.reset();
  named_.store(nullptr);
  events_.reset();
}

void ThisModule::register_enumerate_handlers() {
  using namespace enumerate_handlers;
  constexpr const char* description = "event_routing_enumerate_handlers_handler";
  registrations_.add(requests_->RegisterFallbackHandler(
      "event_routing.enumerate_handlers",
      enumerate_handler<enumerate_answer>(k_enumerate_answer_type,
                                          [this](std::vector<handler_list>& lists) {
                                            lists.push_back({handler_type::event, entries_of(events_->GetHandlerList())});
                                            lists.push_back({handler_type::request, entries_of(requests_->GetHandlerList())});
                                            lists.push_back({handler_type::drifton, entries_of(driftons_->GetHandlerList())});
                                          }),
      description));
  registrations_.add(requests_->RegisterFallbackHandler(
      "event_routing.enumerate_handlers2",
      enumerate_handler<enumerate_answer_2>(
          k_enumerate_answer_2_type,
          [this](std::vector<handler_list_2>& lists) {
            lists.push_back({handler_type::event, entries_of(events_->GetHandlerList()), {}});
            if (const auto named = named_.load()) {
              for (const auto& [name, routing] : *named) {
                lists.push_back({handler_type::event, entries_of(routing->GetHandlerList()), name});
              }
            }
            lists.push_back({handler_type::request, entries_of(requests_->GetHandlerList()), {}});
            lists.push_back({handler_type::drifton, entries_of(driftons_->GetHandlerList()), {}});
          }),
      description));
}

std::shared_ptr<IEventRouting> ThisModule::GetEventRoutingFor(const std::string& endpoint_name) {
  std::shared_ptr<const named_list> current = named_.load();
  std::shared_ptr<EventRoutingImpl> made;
  while (true) {
    if (current) {
      for (const auto& [name, routing] : *current) {
        if (name == endpoint_name) return routing;
      }
    }
    if (!made) made = std::make_shared<EventRoutingImpl>(&next_event_id);
    auto replaced = std::make_shared<named_list>(current ? *current : named_list());
    replaced->emplace_back(endpoint_name, made);
    if (named_.compare_exchange(current, std::move(replaced))) return made;
  }
}

std::shared_ptr<IInWndProcHandling> ThisModule::GetInWndProcHandling(HWND window) {
  return InWndProcHandlingManager::Global().GetHandling(window, *events_);
}

std::vector<std::uint8_t> ThisModule::SerializeRoutingParameters(const routing_parameters& parameters) {
  return impl::SerializeRoutingParameters(parameters);
}

routing_parameters ThisModule::DeserializeRoutingParameters(const std::uint8_t* bytes, std::size_t count) {
  return impl::DeserializeRoutingParameters(bytes, count);
}

std::string ThisModule::MakeAdHocEndpointName(const std::string& name) {
  return name + adhoc_marker + std::to_string(adhoc_counter_.fetch_add(1) + 1);
}

std::uint32_t ThisModule::NextEventMessageId() { return next_event_id(); }
std::uint32_t ThisModule::NextRequestMessageId() { return request_counter.fetch_add(1) + 1; }
std::uint32_t ThisModule::NextDriftonMessageId() { return drifton_counter.fetch_add(1) + 1; }

}  // namespace impl

void IModule::on_missing_instance() { throw exceptions::error(-1, "event_routing: Module has been already destroyed"); }

std::shared_ptr<IModule> detail::CreateModule() {
  return mi::ModuleWrapper<impl::ThisModule, IModule, impl::ThisModule>::Acquire();
}

}  // namespace plx::event_routing
