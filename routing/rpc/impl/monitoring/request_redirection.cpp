#include "routing/rpc/impl/monitoring/request_redirection.h"

#include <algorithm>
#include <utility>

#include "base/log/front_end.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "routing/client/client.h"
#include "routing/client/errors.h"
#include "routing/rpc/data/composite_types.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/monitoring/rpc_callers.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "15A2310D";
constexpr const char* k_description = "event_routing_rpc::RequestRedirection";
constexpr const char* k_redirect = "debug.event_routing.redirect_request";
constexpr const char* k_clear = "debug.event_routing.clear_request_redirection";
constexpr const char* k_disconnected = "event_routing.rpc.endpoint.disconnected";

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

// A "json" answer that is a signed envelope of a registered type, as the typed holder; any other unchanged.
void TypedWhereSigned(data_ptr& holder) {
  if (!holder) return;
  const Json::Value* json = serialization::impl::AccessJsonData(holder);
  if (!json) return;
  if (data_ptr typed = serialization::JsonConversion()->DataFromJson(*json, true)) holder = std::move(typed);
}

}  // namespace

RequestRedirectionData::~RequestRedirectionData() {
  std::map<std::string, cookie_ptr> released;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    released.swap(redirections_by_path_);
    endpoint_by_path_.clear();
    paths_by_endpoint_.clear();
  }
  released.clear();
  handlers_.clear();
}

void RequestRedirectionData::Start() {
  EnsureCompositeTypesRegistered();
  const std::weak_ptr<RequestRedirectionData> weak = weak_from_this();
  handlers_.add(RegisterRequestHandler(
      k_redirect,
      [weak](const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr&,
             const routing_parameters& parameters) {
        const auto self = weak.lock();
        const auto fields = TypedInput<string_tuple<2>>(input);
        if (!self || !fields) return false;
        data_ptr reply = MakeTypedOutput(path, parameters, registered_flag{});
        const bool registered = self->RegisterRedirection(fields->values[0], fields->values[1], parameters);
        serialization::DataAs<serialization::ConcreteData<registered_flag>>(*reply)->SetValue({registered});
        output = std::move(reply);
        return true;
      },
      k_description));
  handlers_.add(RegisterRequestHandler(
      k_clear,
      [weak](const std::string& path, const const_data_ptr& input, data_ptr& output, data_ptr&,
             const routing_parameters& parameters) {
        const auto self = weak.lock();
        const auto fields = TypedInput<string_tuple<1>>(input);
        if (!self || !fields) return false;
        data_ptr reply = MakeTypedOutput(path, parameters, ignore_tuple<1>{});
        cookie_ptr removed;
        {
          const std::lock_guard<std::mutex> guard(self->lock_);
          removed = self->RemoveRedirection(fields->values[0]);
        }
        removed.reset();
        output = std::move(reply);
        return true;
      },
      k_description));
  handlers_.add(RegisterEventHandler(
      k_disconnected,
      [weak](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        const auto self = weak.lock();
        std::wstring buffer;
        const std::wstring* name = DataToWideString(data, buffer);
        if (self && name) self->RemoveEndpointRedirections(*name);  // the cookies go with the vector
      },
      k_description));
}

bool RequestRedirectionData::RegisterRedirection(const std::string& path, const std::string& prefix,
                                                 const routing_parameters& parameters) {
  const std::shared_ptr<RpcEndpoint> local = AcceptingEndpoint(module_, parameters, k_redirect);
  const endpoint_descr sender = SenderEndpointDescr(parameters);
  if (!local || sender.name.empty()) return false;
  const std::wstring requester = sender.GetConnectionString(0);
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto owner = endpoint_by_path_.find(path);
    if (owner != endpoint_by_path_.end() && owner->second != requester) {
      log::Warning(site(__LINE__), "Redirection of '{}' refused: another endpoint holds it.", path);
      return false;
    }
  }
  const std::shared_ptr<IRpcEndpoint> through = local;
  cookie_ptr made = GetRequestRouting()->RegisterRedirectionHandler(
      path,
      [prefix, through, sender](const std::string& request_path, const const_data_ptr& input, data_ptr& output,
                                data_ptr& error, routing_parameters parameters) {
        parameters["supress_not_processed_exception"] = {1, ""};
        try {
          const bool handled = through->SendRequest(sender, 0, prefix + request_path, input, output, error, parameters);
          TypedWhereSigned(output);
          TypedWhereSigned(error);
          return handled;
        } catch (const request_was_not_processed&) {
          return false;
        }
      },
      "plx::event_routing::rpc::impl::RequestRedirectionData::RegisterRedirection");
  cookie_ptr previous;
  {
    const std::lock_guard<std::mutex> guard(lock_);
    const auto owner = endpoint_by_path_.find(path);
    if (owner != endpoint_by_path_.end() && owner->second != requester) return false;  // taken meanwhile
    previous = RemoveRedirection(path);
    redirections_by_path_[path] = std::move(made);
    endpoint_by_path_[path] = requester;
    paths_by_endpoint_[requester].push_back(path);
  }
  previous.reset();
  return true;
}

cookie_ptr RequestRedirectionData::RemoveRedirection(const std::string& path) {
  cookie_ptr removed;
  if (const auto found = redirections_by_path_.find(path); found != redirections_by_path_.end()) {
    removed = std::move(found->second);
    redirections_by_path_.erase(found);
  }
  endpoint_by_path_.erase(path);
  for (auto& [endpoint, paths] : paths_by_endpoint_) std::erase(paths, path);
  return removed;
}

std::vector<cookie_ptr> RequestRedirectionData::RemoveEndpointRedirections(const std::wstring& connection_string) {
  std::vector<cookie_ptr> removed;
  const std::wstring gone = CanonicalConnectionString(connection_string);
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = paths_by_endpoint_.find(gone);
  if (found == paths_by_endpoint_.end()) return removed;
  for (const std::string& path : found->second) {
    if (const auto cookie = redirections_by_path_.find(path); cookie != redirections_by_path_.end()) {
      removed.push_back(std::move(cookie->second));
      redirections_by_path_.erase(cookie);
      endpoint_by_path_.erase(path);
    }
  }
  paths_by_endpoint_.erase(found);
  return removed;  // released by the caller, outside the lock
}

std::shared_ptr<RequestRedirectionData> CreateRequestRedirection(Module& module) {
  auto made = std::make_shared<RequestRedirectionData>(module);
  made->Start();
  return made;
}

}  // namespace plx::event_routing::rpc::impl
