#include "routing/client/errors.h"

#include <utility>

namespace plx::event_routing {

namespace detail {

bus_exception::bus_exception(const std::string& message, std::string path, routing_parameters parameters)
    : exceptions::error(-1, message.c_str()), path_(std::move(path)), parameters_(std::move(parameters)) {}

}  // namespace detail

request_error::request_error(std::string path, routing_parameters parameters, data_ptr error_data)
    : bus_exception("Request handler failed with error.", std::move(path), std::move(parameters)),
      error_data_(std::move(error_data)) {}

no_output_data::no_output_data(const std::string& kind, std::string path, routing_parameters parameters,
                               std::string expected_type)
    : bus_exception(kind + " " + path + ": '" + expected_type + "' data type expected but no data returned.", path,
                    std::move(parameters)),
      expected_type_(std::move(expected_type)) {}

unexpected_data_type::unexpected_data_type(const std::string& kind, std::string path, routing_parameters parameters,
                                           std::string actual_type, std::string expected_type)
    : bus_exception(kind + " " + path + ": '" + expected_type + "' data type expected but '" + actual_type +
                        "' returned.",
                    path, std::move(parameters)),
      actual_type_(std::move(actual_type)),
      expected_type_(std::move(expected_type)) {}

data_type_not_registered::data_type_not_registered(const std::string& kind, std::string path,
                                                   routing_parameters parameters, std::string type)
    : bus_exception(kind + " " + path + ": '" + type + "' data type is not registered.", path, std::move(parameters)),
      type_(std::move(type)) {}

}  // namespace plx::event_routing
