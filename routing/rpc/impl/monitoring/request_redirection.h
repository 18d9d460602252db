// Request redirection: another process connected to one of this process's endpoints asks that every request
// on a path that no local handler answers be handed over to it, under a prefix of its choice; the
// redirection lasts until it is cleared, the process that asked disconnects, or this object goes. Only a
// caller that the receiving endpoint trusts and lets send the redirect request may redirect, and a path
// redirected to one endpoint is not taken over by another while the first stays connected.
//
// Threading: the handlers run on the bus's threads; the two maps are under one lock, and every redirection
// handler's registration is made before that lock is taken and ended after it is left.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/registrations/registrations.h"
#include "routing/interfaces.h"

namespace plx::event_routing::rpc::impl {

class Module;

class RequestRedirectionData : public std::enable_shared_from_this<RequestRedirectionData> {
 public:
  explicit RequestRedirectionData(Module& module) : module_(module) {}
  ~RequestRedirectionData();
  RequestRedirectionData(const RequestRedirectionData&) = delete;
  RequestRedirectionData& operator=(const RequestRedirectionData&) = delete;

  // Registers the redirect and clear requests and the disconnection handler.
  void Start();

 private:
  bool RegisterRedirection(const std::string& path, const std::string& prefix, const routing_parameters& parameters);
  cookie_ptr RemoveRedirection(const std::string& path);  // under lock_
  std::vector<cookie_ptr> RemoveEndpointRedirections(const std::wstring& connection_string);

  Module& module_;
  tasklib::registrations handlers_;
  std::mutex lock_;
  std::map<std::string, cookie_ptr> redirections_by_path_;
  std::map<std::string, std::wstring> endpoint_by_path_;
  std::map<std::wstring, std::vector<std::string>> paths_by_endpoint_;
};

std::shared_ptr<RequestRedirectionData> CreateRequestRedirection(Module& module);

}  // namespace plx::event_routing::rpc::impl
