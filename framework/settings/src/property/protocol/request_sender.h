// The typed request sender of the settings bus: one request with an input record, answered by one handler
// with an output record, sent with an empty routing-parameter map.
//
// Raises, as the bus's users expect: request_was_not_processed (nobody answered), request_error (the handler
// filled the error holder), no_output_data (no output came back), unexpected_data_type (an output of another
// type) and data_type_not_registered (the registry makes no holder of the input type); all are
// plx::exceptions::error. A reply's value is decoded here, on first use, so a malformed one raises the
// record's reading error.
//
// Threading: any thread; keeps no state beyond the process-wide registration flags.
#pragma once

#include <string>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/settings/src/property/protocol/records.h"
#include "routing/client/client.h"

namespace plx::settings {

template <class In, class Out>
Out SendTypedRequest(const char* request_path, const In& input) {
  EnsureRequestTypeRegistered<In>();
  EnsureRequestTypeRegistered<Out>();
  const event_routing::routing_parameters parameters;
  const std::string input_type = serialization::registered_type_name<In>();
  const event_routing::data_ptr input_holder = serialization::BinSerialization()->CreateData(input_type);
  auto* input_data =
      input_holder ? serialization::DataAs<serialization::ConcreteData<In>>(*input_holder) : nullptr;
  if (!input_data) throw event_routing::data_type_not_registered("Request", request_path, parameters, input_type);
  input_data->SetValue(input);

  event_routing::data_ptr output;
  event_routing::data_ptr error;
  event_routing::SendRequest(request_path, input_holder, output, error, parameters);
  if (error) throw event_routing::request_error(request_path, parameters, error);
  const std::string output_type = serialization::registered_type_name<Out>();
  if (!output) throw event_routing::no_output_data("Request", request_path, parameters, output_type);
  if (auto* output_data = serialization::DataAs<serialization::ConcreteData<Out>>(*output)) {
    return output_data->Value();
  }
  throw event_routing::unexpected_data_type("Request", request_path, parameters, output->GetData().GetTypeName(),
                                            output_type);
}

}  // namespace plx::settings
