// The exceptions of the bus and of its users when a request or a typed message goes wrong. Each derives from
// plx::exceptions::error with the code -1, and keeps the path and a copy of the routing parameters.
// "Kind" names the message kind ("Request" or "Event"); a type name is a registered serialization name.
//
// Threading: values; copies share nothing but the error data holder.
#pragma once

#include <string>

#include "framework/exceptions/exceptions.h"
#include "routing/interfaces.h"
#include "routing/routing_parameters.h"

namespace plx::event_routing {

namespace detail {

class bus_exception : public exceptions::error {
 public:
  bus_exception(const std::string& message, std::string path, routing_parameters parameters);
  const std::string& path() const noexcept { return path_; }
  const routing_parameters& parameters() const noexcept { return parameters_; }

 private:
  std::string path_;
  routing_parameters parameters_;
};

}  // namespace detail

// "Request handler failed with error."
class request_error : public detail::bus_exception {
 public:
  request_error(std::string path, routing_parameters parameters, data_ptr error_data);
  const data_ptr& error_data() const noexcept { return error_data_; }

 private:
  data_ptr error_data_;
};

// kind, " ", path, ": '", expected type, "' data type expected but no data returned."
class no_output_data : public detail::bus_exception {
 public:
  no_output_data(const std::string& kind, std::string path, routing_parameters parameters, std::string expected_type);
  const std::string& expected_type() const noexcept { return expected_type_; }

 private:
  std::string expected_type_;
};

// kind, " ", path, ": '", expected, "' data type expected but '", actual, "' returned."
class unexpected_data_type : public detail::bus_exception {
 public:
  unexpected_data_type(const std::string& kind, std::string path, routing_parameters parameters,
                       std::string actual_type, std::string expected_type);
  const std::string& actual_type() const noexcept { return actual_type_; }
  const std::string& expected_type() const noexcept { return expected_type_; }

 private:
  std::string actual_type_;
  std::string expected_type_;
};

// kind, " ", path, ": '", type, "' data type is not registered."
class data_type_not_registered : public detail::bus_exception {
 public:
  data_type_not_registered(const std::string& kind, std::string path, routing_parameters parameters,
                           std::string type);
  const std::string& type() const noexcept { return type_; }

 private:
  std::string type_;
};

class request_was_not_processed : public detail::bus_exception {
 public:
  request_was_not_processed(const std::string& message, std::string path, routing_parameters parameters)
      : bus_exception(message, std::move(path), std::move(parameters)) {}
};

class multiple_request_handlers : public detail::bus_exception {
 public:
  multiple_request_handlers(const std::string& message, std::string path, routing_parameters parameters)
      : bus_exception(message, std::move(path), std::move(parameters)) {}
};

}  // namespace plx::event_routing
