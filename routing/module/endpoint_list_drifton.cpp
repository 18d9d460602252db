/*
 * Adds the receiving endpoint's registered handlers to a list that travels through a drifton's
 * shared output. Each run starts from the list left there, or from the input when there is no
 * output yet, appends its own entry and stores the result in a newly created data object. Several
 * endpoints can therefore answer one drifton in turn, each extending the list.
 */
#include "routing/module/endpoint_list_drifton.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "routing/client/client.h"
#include "routing/client/errors.h"
#include "routing/module/enumerate_handlers.h"

namespace plx::event_routing::enumerate_handlers {

namespace {

constexpr const char* k_kind = "Drifton";

std::vector<handler_entry> EntriesOf(const handler_list_t& list) {
  std::vector<handler_entry> entries;
  entries.reserve(list.size());
  for (const auto& [path, description] : list) entries.push_back({path, description});
  return entries;
}

}  // namespace

void DriftonHandler(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr&,
                    const routing_parameters& parameters) {
  using holder = serialization::ConcreteData<endpoint_list>;
  // The output is preferred because starting from the input again would drop the entries added by
  // earlier handlers.
  const const_data_ptr carried = output ? const_data_ptr(output) : input;
  endpoint_list list;
  if (carried) {
    auto* value = serialization::DataAs<holder>(*carried);
    if (!value) {
      throw unexpected_data_type(k_kind, path, parameters, carried->GetData().GetTypeName(),
                                 endpoint_list::data_type_name);
    }
    list = value->Value();
  }
  data_ptr answer = serialization::BinSerialization()->CreateData(endpoint_list::data_type_name);
  auto* written = answer ? serialization::DataAs<holder>(*answer) : nullptr;
  if (!written) throw data_type_not_registered(k_kind, path, parameters, endpoint_list::data_type_name);

  const std::string name = GetRoutingParameter(parameters, "rpc_receiver_endpoint_name").second.textValue;
  // Keeps one entry per endpoint name: if the list holds A and B and the receiver is B, nothing is
  // added, yet the output is still replaced.
  const bool listed = std::any_of(list.endpoints.begin(), list.endpoints.end(),
                                  [&](const endpoint_entry& entry) { return entry.endpoint_name == name; });
  if (!listed) {
    list.endpoints.push_back({name,
                              {{handler_type::event, EntriesOf(GetEventRouting()->GetHandlerList())},
                               {handler_type::request, EntriesOf(GetRequestRouting()->GetHandlerList())},
                               {handler_type::drifton, EntriesOf(GetDriftonRouting()->GetHandlerList())}}});
  }
  written->SetValue(std::move(list));
  // Assigned last, so an exception above leaves the caller's output as it was.
  output = std::move(answer);
}

}  // namespace plx::event_routing::enumerate_handlers
