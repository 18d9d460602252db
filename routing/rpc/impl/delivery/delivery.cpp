/*
 * Carries a received event, request or drifton from raw call arguments to a delivery callback and
 * back into status codes and output triples. Each routine first rebuilds data and parameters, then
 * calls the callback, and lets no std::exception out of those two stages. Requests and drifton
 * keep the stages in separate try blocks: a failure while preparing is answered with an empty
 * error triple, one from the callback is sent back as error data. Output triples are nulled on
 * entry, so each early return leaves them defined.
 */
#include "routing/rpc/impl/delivery/delivery.h"

#include <new>
#include <vector>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "routing/client/errors.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/data/sender_info.h"
#include "routing/rpc/data/transport_utilities.h"
#include "routing/rpc/impl/delivery/wire_data.h"

namespace plx::event_routing::rpc {

namespace {

constexpr const char* k_source = "46502EA8";
constexpr std::int32_t k_status_fail = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t k_status_out_of_memory = static_cast<std::int32_t>(0x8007000E);

// The line is a parameter because __LINE__ has to expand where the log call stands; expanded in
// here it would name this helper for every entry.
log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

// Logs a failure from before the delivery, choosing the severity by the exception's dynamic type,
// so one catch of std::exception serves both. With kind "Request" and path "a.b" the text reads
// "RequestRoutingImpl: Request a.b throws exception".
void log_outside(int line, const std::exception& e, const char* kind, const std::string& path) {
  if (dynamic_cast<const exceptions::fatal*>(&e)) {
    log::Fatal(site(line), e, "plx::event_routing::rpc::{}RoutingImpl: {} {} throws exception", kind, kind, path);
  } else {
    log::Error(site(line), e, "plx::event_routing::rpc::{}RoutingImpl: {} {} throws exception", kind, kind, path);
  }
}

void null_triple(char** type, unsigned char** bytes, std::uint32_t* count) {
  *type = nullptr;
  *bytes = nullptr;
  *count = 0;
}

// Frees what an earlier conversion of the same call allocated, so that no output is half made.
void free_triple(char** type, unsigned char** bytes, std::uint32_t* count) {
  // std::free pairs with the malloc in DataToTriple. The pointers are nulled afterwards so that
  // the caller is not handed freed memory.
  std::free(*type);
  std::free(*bytes);
  null_triple(type, bytes, count);
}

// Both holders into their triples, or 0x8007000E with neither.
std::int32_t outputs_to_rpc(const mutable_data& output, const mutable_data& error, char** out_type,
                            unsigned char** out_bytes, std::uint32_t* out_count, char** error_type,
                            unsigned char** error_bytes, std::uint32_t* error_count) {
  // On failure DataToRpcOutput nulls its own triple, and the error triple is still null from the
  // start of the calling routine, so there is nothing to release here.
  if (!DataToRpcOutput(output, out_type, out_bytes, out_count)) return k_status_out_of_memory;
  if (!DataToRpcOutput(error, error_type, error_bytes, error_count)) {
    // The first triple is already filled when the second one fails. It is released here because
    // the status promises that neither holder was written.
    free_triple(out_type, out_bytes, out_count);
    return k_status_out_of_memory;
  }
  return 0;
}

// A handler's exception as the error triple; the empty triple when the type is not registered here.
bool error_to_output(const std::exception& e, char** type, unsigned char** bytes, std::uint32_t* count) {
  // The holder is converted even when CreateErrorData gives no object to fill, so the caller gets
  // a defined triple in both cases. False means only that memory ran out.
  std::shared_ptr<serialization::IDataHolder> holder;
  if (remote_exception_data* error = CreateErrorData(holder)) *error = remote_exception_data::From(e);
  return DataToRpcOutput(holder, type, bytes, count);
}

}  // namespace

bool DataToRpcOutput(const std::shared_ptr<const serialization::IDataHolder>& data, char** type,
                     unsigned char** bytes, std::uint32_t* count) {
  // Turns just an allocation failure into false; another exception, such as one thrown while the
  // data is serialized, passes through to the caller.
  try {
    impl::DataToTriple(data, type, bytes, count);
    return true;
  } catch (const std::bad_alloc&) {
    null_triple(type, bytes, count);
    return false;
  }
}

routing_parameters ParseRoutingParameters(const unsigned char* bytes, std::uint32_t count) {
  // A call without parameter bytes is normal and gives an empty map, so the deserializer is never
  // run on null or zero-length input.
  if (!bytes || count == 0) return {};
  return event_routing::impl::DeserializeRoutingParameters(bytes, count);
}

std::int32_t EventRoutingImpl(const char* path, const event_delivery& deliver, const char* type,
                              const unsigned char* bytes, std::uint32_t count, const unsigned char* parameters,
                              std::uint32_t parameter_count) {
  const std::string name = path ? path : "";
  try {
    mutable_data data;
    // Data of an unregistered type is accepted and travels as an unknown_data holder, and an empty
    // type name gives a null holder that is still delivered. Answer 1 is left for triples from
    // which no holder can be made.
    if (!impl::DataFromBytes(data, type, bytes, count, true)) return 1;
    routing_parameters received = ParseRoutingParameters(parameters, parameter_count);
    // Handed to the callback as well, so that a delivery which outlasts this call can keep its own
    // share of the cookie.
    std::shared_ptr<tasklib::keep_registered> sender;
    AddSenderProcessInfo(received, sender);
    deliver(name, data, received, sender);
    return 0;
  } catch (const exceptions::fatal& e) {
    log::Fatal(site(__LINE__), "plx::event_routing::rpc::EventRoutingImpl: Event {} throws exception {}", name,
               e.what());
  } catch (const std::exception& e) {
    log::Error(site(__LINE__), "plx::event_routing::rpc::EventRoutingImpl: Event {} throws exception {}", name,
               e.what());
  }
  return k_status_fail;
}

std::int32_t RequestRoutingImpl(const char* path, const request_delivery& deliver, const char* type,
                                const unsigned char* bytes, std::uint32_t count, char** out_type,
                                unsigned char** out_bytes, std::uint32_t* out_count, char** error_type,
                                unsigned char** error_bytes, std::uint32_t* error_count,
                                const unsigned char* parameters, std::uint32_t parameter_count) {
  const std::string name = path ? path : "";
  // Nulled before anything can fail: the return of 1 for data that cannot be rebuilt writes no
  // outputs of its own and relies on this.
  null_triple(out_type, out_bytes, out_count);
  null_triple(error_type, error_bytes, error_count);
  mutable_data input;
  routing_parameters received;
  std::shared_ptr<tasklib::keep_registered> sender;  // until the routine returns
  try {
    if (!impl::DataFromBytes(input, type, bytes, count, true)) return 1;
    received = ParseRoutingParameters(parameters, parameter_count);
    AddSenderProcessInfo(received, sender);
  } catch (const std::exception& e) {
    // Nothing has reached a handler yet, so the error triple stays empty; the sender learns of the
    // failure from the status alone.
    log_outside(__LINE__, e, "Request", name);
    EmptyOutputTriple(out_type, out_bytes, out_count);
    EmptyOutputTriple(error_type, error_bytes, error_count);
    return k_status_fail;
  }
  // A forwarded request runs no fallback handlers here; an unhandled one answers 1 instead of throwing.
  if (!received.count("direct_rpc_call")) received.emplace("skip_request_fallbacsk", routing_parameter_value{1, ""});
  // emplace keeps an existing entry, so a value that arrived with the call under this key stays as
  // it was.
  received.emplace("supress_not_processed_exception", routing_parameter_value{1, ""});
  mutable_data output;
  mutable_data error;
  try {
    // The callback may move the parameters away, so `received` must not be read after this call.
    if (!deliver(name, input, output, error, received)) {
      log::Debug(site(__LINE__), "plx::event_routing::rpc::RequestRoutingImpl: Request {} was not handled by this endpoint",
                 name);
      EmptyOutputTriple(out_type, out_bytes, out_count);
      EmptyOutputTriple(error_type, error_bytes, error_count);
      return 1;
    }
  } catch (const request_was_not_processed& e) {
    // The throwing form of "not handled". It has to be caught before std::exception, or the sender
    // would get a failure with error data instead of 1.
    log::Debug(site(__LINE__), e, "plx::event_routing::rpc::RequestRoutingImpl");
    EmptyOutputTriple(out_type, out_bytes, out_count);
    EmptyOutputTriple(error_type, error_bytes, error_count);
    return 1;
  } catch (const std::exception& e) {
    log::Notice(site(__LINE__), e, "plx::event_routing::rpc::RequestRoutingImpl: Request {} throws exception", name);
    EmptyOutputTriple(out_type, out_bytes, out_count);
    // The exception itself is the reply's error data. If even that cannot be allocated, the
    // out-of-memory status replaces the failure status.
    return error_to_output(e, error_type, error_bytes, error_count) ? k_status_fail : k_status_out_of_memory;
  }
  return outputs_to_rpc(output, error, out_type, out_bytes, out_count, error_type, error_bytes, error_count);
}

std::int32_t DriftonRoutingImpl(const char* path, const drifton_delivery& deliver, const char* type,
                                const unsigned char* bytes, std::uint32_t count, const char* out_type,
                                const unsigned char* out_bytes, std::uint32_t out_count, char** new_out_type,
                                unsigned char** new_out_bytes, std::uint32_t* new_out_count,
                                const char* error_type, const unsigned char* error_bytes, std::uint32_t error_count,
                                char** new_error_type, unsigned char** new_error_bytes,
                                std::uint32_t* new_error_count, const unsigned char* parameters,
                                std::uint32_t parameter_count) {
  const std::string name = path ? path : "";
  // The old output and error come in as const triples and the changed ones leave through these new
  // triples, so the caller's input buffers are never written or freed here.
  null_triple(new_out_type, new_out_bytes, new_out_count);
  null_triple(new_error_type, new_error_bytes, new_error_count);
  mutable_data input;
  mutable_data output;
  mutable_data error;
  routing_parameters received;
  std::shared_ptr<tasklib::keep_registered> sender;
  try {
    // A drifton's handlers work on its data: data of a type unknown here is refused.
    if (!impl::DataFromBytes(input, type, bytes, count, false) ||
        !impl::DataFromBytes(output, out_type, out_bytes, out_count, false) ||
        !impl::DataFromBytes(error, error_type, error_bytes, error_count, false)) {
      return 1;
    }
    received = ParseRoutingParameters(parameters, parameter_count);
    AddSenderProcessInfo(received, sender);
  } catch (const std::exception& e) {
    log_outside(__LINE__, e, "Drifton", name);
    EmptyOutputTriple(new_out_type, new_out_bytes, new_out_count);
    EmptyOutputTriple(new_error_type, new_error_bytes, new_error_count);
    return k_status_fail;
  }
  try {
    // Output and error are passed by reference: the callback changes these holders or replaces
    // them, and what they hold afterwards is what gets sent back.
    if (!deliver(name, input, output, error, received)) {
      // Not delivered: nothing comes back, as for data that cannot be rebuilt.
      return 1;
    }
  } catch (const std::exception& e) {
    // Changes made to the output before the exception are discarded: the output triple goes back
    // empty and the exception takes the place of the error data.
    log::Notice(site(__LINE__), e, "plx::event_routing::rpc::DriftonRoutingImpl: Drifton {} throws exception", name);
    EmptyOutputTriple(new_out_type, new_out_bytes, new_out_count);
    return error_to_output(e, new_error_type, new_error_bytes, new_error_count) ? k_status_fail
                                                                                : k_status_out_of_memory;
  }
  return outputs_to_rpc(output, error, new_out_type, new_out_bytes, new_out_count, new_error_type, new_error_bytes,
                        new_error_count);
}

}  // namespace plx::event_routing::rpc
