// An exception thrown by a handler in another process, as data: its dynamic type name, its text, its code
// and the exception it wraps, described the same way. Registered as
// "struct plx::event_routing::remote_exception_data"; binary form: one record per level, outermost first
// (u32 length + type name, u32 length + message, i32 code, u8 1 when a nested record follows, else 0); JSON:
// {"exceptionType", "message", "code" (unsigned 32-bit), "nestedException" (the next level or null)}.
// Chains deeper than `k_max_exception_levels` are refused in both forms.
//
// The exceptions that the senders raise from it: `remote_exception_data_exception` (the error data as
// received), `remote_exception` (the remote description made into an error of this process) and
// `send_timed_out` (code 1460).
//
// Threading: plain values.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "framework/registrations/registrations.h"
#include "framework/serialization/binary/binary_encodings.h"
#include "framework/serialization/holders/data_holder.h"

namespace plx::event_routing {

inline constexpr int k_max_exception_levels = 64;

struct remote_exception_data {
  static constexpr const char* data_type_name = "struct plx::event_routing::remote_exception_data";

  std::string exceptionType;
  std::string message;
  std::int32_t code = -1;
  std::unique_ptr<remote_exception_data> nestedException;

  remote_exception_data() = default;
  remote_exception_data(const remote_exception_data& other);
  remote_exception_data& operator=(const remote_exception_data& other);
  remote_exception_data(remote_exception_data&&) noexcept = default;
  remote_exception_data& operator=(remote_exception_data&&) noexcept = default;
  ~remote_exception_data();
  bool operator==(const remote_exception_data& other) const;

  // Filled from a caught exception, its nested ones included (as far as the level limit).
  static remote_exception_data From(const std::exception& e);
  // The defaults for an empty pointer or an exception that is no std::exception.
  static remote_exception_data From(const std::exception_ptr& e);
};

void Serialize(serialization::out_stream_ifc& out, const remote_exception_data& value);
void Deserialize(serialization::in_stream_ifc& in, remote_exception_data& value);
void ToJson(Json::Value& out, const remote_exception_data& value);
void FromJson(const Json::Value& json, remote_exception_data& value);

void RegisterRemoteExceptionData(tasklib::registrations& list);
// A new holder of the type with a default value, and that value to fill; null when the type is not registered.
remote_exception_data* CreateErrorData(std::shared_ptr<serialization::IDataHolder>& holder);

// The error data of a remote handler's exception, as the transport received it.
class remote_exception_data_exception : public std::exception {
 public:
  explicit remote_exception_data_exception(std::shared_ptr<serialization::IDataHolder> data) : data_(std::move(data)) {}
  const char* what() const noexcept override { return "plx::event_routing::rpc::remote_exception_data_exception"; }
  const std::shared_ptr<serialization::IDataHolder>& data() const { return data_; }

 private:
  std::shared_ptr<serialization::IDataHolder> data_;
};

class remote_exception : public exceptions::error {
 public:
  remote_exception(std::string kind, std::wstring local_endpoint, std::wstring remote_endpoint, std::string path,
                   remote_exception_data data);
  const std::string& kind() const { return kind_; }
  const std::wstring& local_endpoint() const { return local_endpoint_; }
  const std::wstring& remote_endpoint() const { return remote_endpoint_; }
  const std::string& path() const { return path_; }
  const remote_exception_data& data() const { return data_; }

 private:
  std::string kind_;
  std::wstring local_endpoint_;
  std::wstring remote_endpoint_;
  std::string path_;
  remote_exception_data data_;
};

class send_timed_out : public exceptions::error {
 public:
  // "<kind> <path> sent to '<endpoint>' timed out.", code 1460.
  send_timed_out(const std::string& kind, std::string path, std::wstring endpoint);
  const std::string& path() const { return path_; }
  const std::wstring& endpoint() const { return endpoint_; }

 private:
  std::string path_;
  std::wstring endpoint_;
};

}  // namespace plx::event_routing
