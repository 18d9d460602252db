// The typed request sender of the settings bus: one request with an input record, answered by one handler
// with an output record, sent with the routing parameters given (as a rule none).
//
// An output record with a JSON form may also come back as "json" data: the record's JSON form itself, or a
// typed envelope whose "type" is the record's registered name (its signature is not required); a JSON null
// is no output.
//
// Raises, as the bus's users expect: request_was_not_processed (nobody answered), request_error (the handler
// filled the error holder), no_output_data (no output came back), unexpected_data_type (an output of another
// type, or an envelope of another type) and data_type_not_registered (the registry makes no holder of the
// input type); all are plx::exceptions::error. A reply's value is decoded here, on first use, so a malformed
// one raises the record's reading error.
//
// Threading: any thread; keeps no state beyond the process-wide registration flags.
#pragma once

#include <string>

#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/holders/data.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "framework/settings/src/property/protocol/records.h"
#include "routing/client/client.h"

namespace plx::settings {

template <class In, class Out>
Out SendTypedRequest(const char* request_path, const In& input,
                     const event_routing::routing_parameters& parameters = {}) {
  EnsureRequestTypeRegistered<In>();
  EnsureRequestTypeRegistered<Out>();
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
  if constexpr (serialization::json_convertible<Out>) {
    if (const Json::Value* json = serialization::impl::AccessJsonData(output)) {
      if (json->isNull()) throw event_routing::no_output_data("Request", request_path, parameters, output_type);
      std::string envelope_type;
      Json::Value data;
      if (!serialization::JsonConversion()->UnwrapJsonEnvelope(*json, envelope_type, data, false)) {
        data = *json;
      } else if (envelope_type != output_type) {
        throw event_routing::unexpected_data_type("Request", request_path, parameters, envelope_type, output_type);
      }
      Out value{};
      FromJson(data, value);
      return value;
    }
  }
  throw event_routing::unexpected_data_type("Request", request_path, parameters, output->GetData().GetTypeName(),
                                            output_type);
}

}  // namespace plx::settings
