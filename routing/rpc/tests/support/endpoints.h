// In-process endpoints for the transport's tests: each listens on its own name, shares the interface
// registration of its object UUID and is known to the module's look-ups; and a recorder of the transport's
// connection events on this process's bus.
#pragma once

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/serialization/holders/data.h"
#include "framework/strings/conversions.h"
#include "platform/rpc/rpc.h"
#include "routing/client/client.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/impl/delivery/wire_data.h"

namespace plx::event_routing::rpc::testing {

inline std::shared_ptr<impl::RpcEndpoint> StartEndpoint(const std::wstring& name, impl::process_predicate trust,
                                                        std::int32_t trust_level = 0) {
  auto endpoint = std::make_shared<impl::RpcEndpoint>(endpoint_descr{name, endpoint_kind_global, {}}, 0, trust_level,
                                                      std::move(trust));
  std::wstring protseq = L"ncalrpc";
  std::wstring text = name;
  if (RpcServerUseProtseqEpW(protseq.data(), 10, text.data(), nullptr) != RPC_S_OK) return nullptr;
  endpoint->SetRegistrationFlag(impl::GetModule().AcquireRegistration(endpoint->GetFullDescription()));
  impl::GetModule().AddEndpoint(endpoint);
  return endpoint;
}

// An output triple the client owns and frees.
struct out_triple {
  char* type = nullptr;
  unsigned char* bytes = nullptr;
  std::uint32_t count = 99;
  out_triple() = default;
  out_triple(const out_triple&) = delete;
  out_triple& operator=(const out_triple&) = delete;
  ~out_triple() {
    std::free(type);
    std::free(bytes);
  }
  // What the server routines write for "nothing".
  bool empty() const { return type && *type == 0 && !bytes && count == 0; }
};

// A data holder's wire form.
struct wire_data {
  std::string type;
  std::vector<std::uint8_t> bytes;
};

inline wire_data wire_form(const std::shared_ptr<const serialization::IDataHolder>& holder) {
  if (!holder) return {};
  const std::uint8_t* serialized = nullptr;
  const std::size_t size = holder->GetData().GetSerializedData(&serialized);
  return {holder->GetData().GetTypeName(), {serialized, serialized + size}};
}

inline wire_data string_data(const std::string& text) { return wire_form(MakeStringData(text)); }

// The text an output triple carries, "<none>" when it carries none.
inline std::string text_of(const out_triple& triple) {
  const auto holder = impl::DataFromWire(triple.type, triple.bytes, triple.count);
  std::wstring buffer;
  const std::wstring* text = DataToWideString(holder, buffer);
  return text ? strings::ToUtf8(*text) : "<none>";
}

// The remote exception an error triple carries; nullopt when it carries another type or none.
inline std::optional<remote_exception_data> exception_of(const out_triple& triple) {
  if (!triple.type || std::string(triple.type) != remote_exception_data::data_type_name) return std::nullopt;
  const auto holder = impl::DataFromWire(triple.type, triple.bytes, triple.count);
  auto* data = holder ? serialization::DataAs<serialization::ConcreteData<remote_exception_data>>(*holder) : nullptr;
  if (!data) return std::nullopt;
  return data->Value();
}

inline impl::process_predicate TrustAll() {
  return [](std::uint32_t) { return true; };
}

inline impl::process_predicate TrustNone() {
  return [](std::uint32_t) { return false; };
}

struct recorded_event {
  std::string path;
  std::string type;
  std::wstring text;  // the "wstring" or "string" data
  routing_parameters parameters;
};

// Records the events below a mask; `Take` first lets the bus's asynchronous handlers finish.
class EventRecorder {
 public:
  explicit EventRecorder(const std::string& mask,
                         std::shared_ptr<IEventRouting> routing = GetEventRouting())
      : routing_(std::move(routing)) {
    event_async_part record = [this](const std::string& path, const const_data_ptr& data,
                                     const routing_parameters& parameters) {
      recorded_event event{path, data ? data->GetData().GetTypeName() : "", {}, parameters};
      std::wstring buffer;
      if (const std::wstring* text = DataToWideString(data, buffer)) event.text = *text;
      const std::lock_guard<std::mutex> guard(lock_);
      events_.push_back(std::move(event));
    };
    cookie_ = routing_->RegisterEventHandler(nullptr, mask, nullptr, std::move(record), "test recorder");
  }

  std::vector<recorded_event> Take() {
    routing_->WaitForAsyncHandlers();
    const std::lock_guard<std::mutex> guard(lock_);
    return std::move(events_);
  }

 private:
  std::shared_ptr<IEventRouting> routing_;
  std::mutex lock_;
  std::vector<recorded_event> events_;
  cookie_ptr cookie_;  // ends first: no handler runs on a destroyed recorder
};

// The events of a path received by the endpoint named `receiver`.
inline std::vector<recorded_event> Of(const std::vector<recorded_event>& events, const std::string& path,
                                      const std::wstring& receiver) {
  std::vector<recorded_event> found;
  for (const recorded_event& e : events) {
    const auto name = e.parameters.find("rpc_receiver_endpoint_name");
    if (e.path == path && name != e.parameters.end() && name->second.textValue == strings::ToUtf8(receiver)) {
      found.push_back(e);
    }
  }
  return found;
}

}  // namespace plx::event_routing::rpc::testing
