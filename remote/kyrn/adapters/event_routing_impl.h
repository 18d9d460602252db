// The event-routing adapter over the process's event bus and RPC transport module (event_routing.h).
//
// Threading: as IEventRouting. Handler registrations and asynchronous handler threads share the adapter's
// running-handler state, not the adapter, so a cookie kept past the adapter stays safe; the destructor
// stops and joins the handler threads first.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "remote/kyrn/adapters/event_routing.h"
#include "tasks/runnable/thread.h"

namespace plx::adapters {

class EventRoutingImpl final : public IEventRouting {
 public:
  EventRoutingImpl();
  ~EventRoutingImpl() override;
  EventRoutingImpl(const EventRoutingImpl&) = delete;
  EventRoutingImpl& operator=(const EventRoutingImpl&) = delete;

  Bytes SendBinRequest(const std::string& path, const Bytes& request, Bytes& error) override;
  Cookie AddBinaryRequestHandler(const std::string& path, BinaryRequestHandler handler) override;
  void SendBinEvent(const std::string& path, const Bytes& data, const RoutingParameters& parameters) override;
  Cookie AddBinaryEventHandler(const std::string& path, BinaryEventHandler handler) override;
  Json::Value SendJsonRequest(const std::string& path, const Json::Value& request,
                              const RoutingParameters& parameters) override;
  Cookie AddJsonRequestHandler(const std::string& path, JsonHandler handler) override;
  Json::Value SendJsonDrifton(const std::string& path, const Json::Value& data,
                              const RoutingParameters& parameters) override;
  Cookie AddJsonDriftonHandler(const std::string& path, JsonHandler handler) override;
  void SendJsonEvent(const std::string& path, const Json::Value& data, const RoutingParameters& parameters) override;
  void SendAdHocJsonEvent(const std::string& path, const Json::Value& data,
                          const RoutingParameters& parameters) override;
  Cookie AddJsonEventHandler(const std::string& routing, const std::string& path, JsonEventHandler handler) override;
  Cookie AddJsonEventHandler(const std::string& path, JsonEventHandler handler) override;
  Cookie ImpersonateSender(const RoutingParameters& parameters) const override;
  Json::Value SendAsyncJsonRequest(const std::string& path, const Json::Value& request,
                                   const RoutingParameters& parameters) override;
  Cookie AddAsyncJsonRequestHandler(const std::string& path, JsonHandler handler) override;
  void StopAsyncRequestHandlers() override;

  // The running handler threads by Windows thread id, under the adapter's mutex.
  struct RunningHandlers {
    std::mutex mutex;
    std::map<DWORD, std::shared_ptr<tasklib::thread>> threads;
  };

 private:
  std::shared_ptr<RunningHandlers> running_;
};

}  // namespace plx::adapters
