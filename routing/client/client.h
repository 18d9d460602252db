// How the rest of the process reaches the bus: the module's interfaces, sending and broadcasting, handler
// registration with a description, and the helpers around them (routing-parameter lookup and text, the
// processed-request check, JSON error answers, text out of data holders).
//
// Threading: any thread; nothing here keeps state beyond the module's accessor.
#pragma once

#include <json/json.h>

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "routing/client/errors.h"
#include "routing/interfaces.h"
#include "routing/registry/paths.h"

namespace plx::event_routing {

std::shared_ptr<IModule> GetModule();
std::shared_ptr<IEventRouting> GetEventRouting();
// The routing of a named endpoint (version 15 checked); an empty name gives GetEventRouting().
std::shared_ptr<IEventRouting> GetEventRoutingFor(const std::string& endpoint_name);
std::shared_ptr<IRequestRouting> GetRequestRouting();
std::shared_ptr<IDriftonRouting> GetDriftonRouting();

bool SendRequest(const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr& error,
                 const routing_parameters& parameters);
// Input in a "json" holder; outputs set from "json" holders, null otherwise.
bool SendJsonRequest(const std::string& path, const Json::Value& input, Json::Value& output, Json::Value& error,
                     const routing_parameters& parameters);
// The JSON answer of a request without input sent through the full-path sender.
Json::Value RequestJsonData(const std::string& path, const routing_parameters& parameters);
Json::Value RequestJson(const std::string& path);

void Broadcast(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters);
void Broadcast(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters,
               const cookie_ptr& sender);

// Registrations on the main routings with the description of HandlerDescriptionOrModule; an event handler has
// only its asynchronous part.
cookie_ptr RegisterEventHandler(const std::string& path, event_async_part handler, const std::string& description = {},
                                const std::shared_ptr<tasklib::task_queue_ifc>& queue = nullptr);
cookie_ptr RegisterRequestHandler(const std::string& path, request_handler handler,
                                  const std::string& description = {});
cookie_ptr RegisterDriftonHandler(const std::string& path, drifton_handler handler,
                                  const std::string& description = {});

// A copy of the entry; an empty name and {0, ""} when absent.
std::pair<std::string, routing_parameter_value> GetRoutingParameter(const routing_parameters& parameters,
                                                                    const std::string& name);
// The description, or "Module: " and the file path of the module holding this code.
std::string HandlerDescriptionOrModule(const std::string& description);
// Whether a request counts as processed; request_was_not_processed when not handled and not suppressed.
bool CheckRequestProcessed(const std::string& path, const routing_parameters& parameters, bool handled,
                           const data_ptr& error);
// "name= text: '...', number: N" per entry, joined by "; ".
std::string FormatRoutingParameters(const routing_parameters& parameters);
// {"type": "exception", "exception": {"type", "errorMessage"[, "code"]}}.
void ExceptionToJson(Json::Value& json, const std::exception& exception);
void CanceledExceptionToJson(Json::Value& json);

// The "string" holder's text as UTF-16 in `buffer`; null for an empty holder or another type.
const std::wstring* DataToString(const const_data_ptr& holder, std::wstring& buffer);
// The "wstring" holder's own text, else DataToString.
const std::wstring* DataToWideString(const const_data_ptr& holder, std::wstring& buffer);
// A new "string" holder of the text.
data_ptr MakeStringData(const std::string& text);

std::wstring MakePublicEndpointName(const std::wstring& name);

}  // namespace plx::event_routing
