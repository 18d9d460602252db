// The event-routing adapter of the Kyrn objects: a small typed face on the event bus for requests, events and
// driftons whose payload is a byte vector ("binary" data) or a JSON value ("json" data), handler
// registrations that last as long as their cookies, asynchronous JSON requests (the reply comes back as an
// event on the request path followed by a GUID, the handler runs on a thread of its own) and impersonation of
// the RPC sender of the message being handled.
//
// Wire forms of its own: the asynchronous envelope {"par": request, "guid": text} with its replies
// {"ret": result} or {"err": {"code", "description"}}, and the binary error block (marker 0x09834573, the
// code, the text; little-endian) that a failed binary request handler answers.
//
// Threading: sends run on the caller's thread, handlers on the bus's threads (asynchronous handlers on their
// own). The adapter's mutex guards only the running handler threads and the hand-over of replies.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/exceptions/exceptions.h"
#include "framework/registrations/keep_registered.h"
#include "routing/routing_parameters.h"

namespace plx::adapters {

using Bytes = std::vector<std::uint8_t>;
using Cookie = std::shared_ptr<tasklib::keep_registered>;
using RoutingParameters = event_routing::routing_parameters;
using BinaryRequestHandler = std::function<Bytes(const Bytes& request)>;
using BinaryEventHandler = std::function<void(const Bytes& data, const RoutingParameters& parameters)>;
using JsonHandler = std::function<Json::Value(const Json::Value& data, const RoutingParameters& parameters)>;
using JsonEventHandler = std::function<void(const Json::Value& data, const RoutingParameters& parameters)>;

namespace exceptions {

// Built from an error object: its "code" (0x80004005 when absent) and "description" ("ER failure description
// is missing" when absent).
class EventRoutingError : public plx::exceptions::error {
 public:
  explicit EventRoutingError(const Json::Value& error);
};

}  // namespace exceptions

class IEventRouting {
 public:
  virtual ~IEventRouting() = default;
  // Error bytes of a failed handler come back through `error`; error 0x80004005 "SendBinRequest to {}
  // returned false." when nothing answered and no error bytes came.
  virtual Bytes SendBinRequest(const std::string& path, const Bytes& request, Bytes& error) = 0;
  virtual Cookie AddBinaryRequestHandler(const std::string& path, BinaryRequestHandler handler) = 0;
  virtual void SendBinEvent(const std::string& path, const Bytes& data, const RoutingParameters& parameters) = 0;
  virtual Cookie AddBinaryEventHandler(const std::string& path, BinaryEventHandler handler) = 0;
  virtual Json::Value SendJsonRequest(const std::string& path, const Json::Value& request,
                                      const RoutingParameters& parameters) = 0;
  virtual Cookie AddJsonRequestHandler(const std::string& path, JsonHandler handler) = 0;
  virtual Json::Value SendJsonDrifton(const std::string& path, const Json::Value& data,
                                      const RoutingParameters& parameters) = 0;
  virtual Cookie AddJsonDriftonHandler(const std::string& path, JsonHandler handler) = 0;
  virtual void SendJsonEvent(const std::string& path, const Json::Value& data,
                             const RoutingParameters& parameters) = 0;
  // To every endpoint of the machine registered for ad-hoc events.
  virtual void SendAdHocJsonEvent(const std::string& path, const Json::Value& data,
                                  const RoutingParameters& parameters) = 0;
  // On the event routing of the named endpoint (made on demand).
  virtual Cookie AddJsonEventHandler(const std::string& routing, const std::string& path,
                                     JsonEventHandler handler) = 0;
  virtual Cookie AddJsonEventHandler(const std::string& path, JsonEventHandler handler) = 0;
  // While the cookie lives the calling thread acts with the sender's token ("rpc_impersonation_token");
  // nothing for a local message. error 5 when the token cannot be set.
  virtual Cookie ImpersonateSender(const RoutingParameters& parameters) const = 0;
  // Waits up to 60 seconds (cancellable) for the reply: error 258 "Wait failed -1" without one.
  virtual Json::Value SendAsyncJsonRequest(const std::string& path, const Json::Value& request,
                                           const RoutingParameters& parameters) = 0;
  virtual Cookie AddAsyncJsonRequestHandler(const std::string& path, JsonHandler handler) = 0;
  // Cancels the running handler threads and waits for them.
  virtual void StopAsyncRequestHandlers() = 0;
};

}  // namespace plx::adapters
