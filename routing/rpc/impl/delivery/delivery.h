// The delivery of received messages: each routine rebuilds a message from its call's arguments (data
// triples and parameter bytes), adds the sender's process information, hands it to a local delivery (the
// receiving endpoint's, which puts it on this process's bus) and turns the outcome into the procedure's
// status and output triples: 0 handled, 1 not handled or not delivered, 0x80004005 a handler threw (the
// error triple then carries its remote_exception_data), 0x8007000E the outputs could not be allocated.
//
// Threading: the routines run on RPC server threads, any number at once; each works on its own call's data.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/registrations/keep_registered.h"
#include "routing/routing_parameters.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc {

// The sender's cookie keeps the token in the parameters open while the event is dispatched.
using event_delivery = std::function<void(const std::string& path, const mutable_data& data,
                                          routing_parameters& parameters,
                                          const std::shared_ptr<tasklib::keep_registered>& sender)>;
// Whether the request was handled; the parameters are the delivery's own, to be given away.
using request_delivery = std::function<bool(const std::string& path, const mutable_data& input,
                                            mutable_data& output, mutable_data& error,
                                            routing_parameters& parameters)>;
// Whether the drifton was delivered (false: its data could not be taken in the form it came in).
using drifton_delivery = std::function<bool(const std::string& path, const mutable_data& input,
                                            mutable_data& output, mutable_data& error,
                                            routing_parameters& parameters)>;

std::int32_t EventRoutingImpl(const char* path, const event_delivery& deliver, const char* type,
                              const unsigned char* bytes, std::uint32_t count, const unsigned char* parameters,
                              std::uint32_t parameter_count);
std::int32_t RequestRoutingImpl(const char* path, const request_delivery& deliver, const char* type,
                                const unsigned char* bytes, std::uint32_t count, char** out_type,
                                unsigned char** out_bytes, std::uint32_t* out_count, char** error_type,
                                unsigned char** error_bytes, std::uint32_t* error_count,
                                const unsigned char* parameters, std::uint32_t parameter_count);
std::int32_t DriftonRoutingImpl(const char* path, const drifton_delivery& deliver, const char* type,
                                const unsigned char* bytes, std::uint32_t count, const char* out_type,
                                const unsigned char* out_bytes, std::uint32_t out_count, char** new_out_type,
                                unsigned char** new_out_bytes, std::uint32_t* new_out_count,
                                const char* error_type, const unsigned char* error_bytes, std::uint32_t error_count,
                                char** new_error_type, unsigned char** new_error_bytes,
                                std::uint32_t* new_error_count, const unsigned char* parameters,
                                std::uint32_t parameter_count);

// The holder into an output triple (`malloc`ed); false, with the three outputs null, when it cannot be
// allocated.
bool DataToRpcOutput(const std::shared_ptr<const serialization::IDataHolder>& data, char** type,
                     unsigned char** bytes, std::uint32_t* count);
// The parameter bytes of a call as a map; throws the bus's error for malformed bytes.
routing_parameters ParseRoutingParameters(const unsigned char* bytes, std::uint32_t count);

}  // namespace plx::event_routing::rpc
