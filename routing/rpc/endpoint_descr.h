// The description of an RPC endpoint of the event-routing transport: its base name, whether there is one for
// the whole machine or one per Windows session, and the object UUID that tells apart endpoints sharing a name
// (the nil UUID for a plain endpoint); and the full description of one for a session, with the names the
// transport derives from it:
// - endpoint name: kind 0 the name, kind 1 "<name>:<session>", any other kind empty;
// - connection string: the endpoint name, or "binding_str=" + its string binding when there is an object UUID;
// - string binding (also the object binding, the endpoint's id) and the plain binding without object UUID.
//
// Threading: plain values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rpc/rpc.h"
#include "platform/base/types.h"
#include "routing/routing_parameters.h"

namespace plx::event_routing::rpc {

inline constexpr std::int32_t endpoint_kind_global = 0;
inline constexpr std::int32_t endpoint_kind_per_session = 1;

struct endpoint_descr {
  std::wstring name;
  std::int32_t kind = endpoint_kind_global;  // any other value names no endpoint
  GUID object_uuid{};

  std::wstring GetEndpointName(std::uint32_t session) const;
  std::wstring GetConnectionString(std::uint32_t session) const;
  // The endpoint and object UUID of a string binding, kind 0; the empty descriptor when it is no binding,
  // names no endpoint or carries an object that is no UUID.
  static endpoint_descr FromStringBinding(const std::wstring& binding);
  // "binding_str=" followed by a string binding is read as one; any other text is a plain name.
  static endpoint_descr FromConnectionString(const std::wstring& text);
};

struct full_endpoint_descr {
  std::int32_t kind = endpoint_kind_global;
  std::wstring endpoint_name;
  std::wstring connection_string;
  std::wstring string_binding;
  std::wstring object_binding;  // the endpoint's id
  std::wstring plain_binding;
  GUID object_uuid{};

  full_endpoint_descr() = default;
  full_endpoint_descr(const endpoint_descr& description, std::uint32_t session);
};

// One form for every text that names the same endpoint: the connection string of the descriptor the text
// reads as ("binding_str=ncalrpc:[x]" and "x" are one endpoint), so that two texts are compared as names.
std::wstring CanonicalConnectionString(const std::wstring& text);

// The endpoint a message was received on, from its routing parameters: "rpc_receiver_endpoint_id" as a string
// binding, else "rpc_receiver_endpoint_name" as a connection string, else the empty descriptor.
endpoint_descr GetReceiverEndpointDescr(const routing_parameters& parameters);

// The local endpoint through which the current call arrived, from its server binding (or a client binding's
// endpoint); the empty description when the binding has no string form.
full_endpoint_descr DescribeCallBinding(RPC_BINDING_HANDLE binding);

}  // namespace plx::event_routing::rpc
