// Test doubles of the event manager's parties: a product identity with chosen answers, an event that
// implements an older interface version, a recording consumer and a recording binary sender.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "telemetry/events/event.h"
#include "telemetry/events/event_manager.h"
#include "telemetry/events/module.h"

namespace plx::event_manager::testing {

// The text of what `call` throws, "no error" when it returns.
template <class F>
std::string ErrorText(F call) {
  try {
    call();
  } catch (const std::exception& failure) {
    return failure.what();
  }
  return "no error";
}

class FakeProductIdentity final : public mi::Exportable<IProductIdentity> {
 public:
  unsigned InterfaceVersion() const override { return IProductIdentity::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "FakeProductIdentity"; }

  std::optional<int> code, variant, internal_version, build_variant;
  std::optional<std::wstring> description, partner, hw_id, guid, vpn, endpoint, fingerprint, tenant;
  std::map<std::string, std::optional<std::vector<std::uint8_t>>> custom;  // nullopt: id without data

  bool GetProductCode(int& v) const override { return Get(code, v); }
  bool GetProductVariant(int& v) const override { return Get(variant, v); }
  bool GetProductDescription(std::wstring& v) const override { return Get(description, v); }
  bool GetInternalVersion(int& v) const override { return Get(internal_version, v); }
  bool GetBuildVariant(int& v) const override { return Get(build_variant, v); }
  bool GetPartnerId(std::wstring& v) const override { return Get(partner, v); }
  bool GetHwId(std::wstring& v) const override { return Get(hw_id, v); }
  bool GetGuid(std::wstring& v) const override { return Get(guid, v); }
  bool GetVpnName(std::wstring& v) const override { return Get(vpn, v); }
  std::vector<std::string> GetCustomDataIds() const override {
    std::vector<std::string> ids;
    for (const auto& [id, data] : custom) ids.push_back(id);
    return ids;
  }
  bool GetCustomData(const std::string& id, std::vector<std::uint8_t>& data) const override {
    const auto found = custom.find(id);
    if (found == custom.end() || !found->second) return false;
    data = *found->second;
    return true;
  }
  bool GetBackendEnvironment(std::wstring&) const override { return false; }
  bool GetProductLanguage(std::wstring&) const override { return false; }
  bool GetEndpointId(std::wstring& v) const override { return Get(endpoint, v); }
  bool GetFingerPrint(std::wstring& v) const override { return Get(fingerprint, v); }
  bool GetAccountIds(std::vector<std::wstring>&) const override { return false; }
  bool GetTenantId(std::wstring& v) const override { return Get(tenant, v); }
  bool GetRepoId(std::wstring&) const override { return false; }

 private:
  template <class T>
  static bool Get(const std::optional<T>& held, T& v) {
    if (!held) return false;
    v = *held;
    return true;
  }
};

// An event of a module built against interface version 2.
class OldEvent final : public mi::Exportable<IEvent> {
 public:
  unsigned InterfaceVersion() const override { return 2; }
  const char* ImplementationTypeName() const noexcept override { return "OldEvent"; }
  void SetType(const EventType& type) override { inner_.SetType(type); }
  EventType GetType() const override { return inner_.GetType(); }
  void SetData(std::int32_t t, std::int32_t v, std::vector<std::uint8_t>&& d) override { inner_.SetData(t, v, std::move(d)); }
  void SetData(std::int32_t t, std::int32_t v, const std::vector<std::uint8_t>& d) override { inner_.SetData(t, v, d); }
  const std::vector<std::uint8_t>& GetData() const override { return inner_.GetData(); }
  void SetTime(std::int64_t t) override { inner_.SetTime(t); }
  std::int64_t GetTime() const override { return inner_.GetTime(); }
  void SetSessionId(std::int32_t s) override { inner_.SetSessionId(s); }
  std::int32_t GetSessionId() const override { return inner_.GetSessionId(); }
  std::int32_t GetDataType() const override { return inner_.GetDataType(); }
  std::int32_t GetDataVersion() const override { return inner_.GetDataVersion(); }
  CustomParams& GetCustomParams() override { return inner_.GetCustomParams(); }
  const CustomParams& GetCustomParams() const override { return inner_.GetCustomParams(); }

 private:
  EventImpl inner_{{}, 0, 0, 1, 0, {}, {}};
};

// The type of the marker events that Drain sends; consumers record none of them.
inline constexpr EventType kMarkerType{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};

// What a consumer received, as one text per call ("event 1.2.3", "user 1 u1", "close-session 6", "flush",
// "close"); `on_event` runs inside OnNewEvent.
class RecordingConsumer final : public mi::Exportable<IEventConsumer> {
 public:
  unsigned InterfaceVersion() const override { return IEventConsumer::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "RecordingConsumer"; }

  void OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>&) override { Record("product"); }
  void OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) override {
    std::wstring uuid;
    identity->GetUuid(uuid);
    Record("user " + std::to_string(session) + " " + std::string(uuid.begin(), uuid.end()));
  }
  void OnCloseSession(std::int32_t session) override { Record("close-session " + std::to_string(session)); }
  void OnNewEvent(const std::shared_ptr<const IEvent>& event) override {
    if (event->GetType() == kMarkerType) {
      {
        const std::lock_guard<std::mutex> guard(lock);
        ++markers_seen;
      }
      changed.notify_all();
      return;
    }
    {
      const std::lock_guard<std::mutex> guard(lock);
      events.push_back(event);
    }
    const EventType t = event->GetType();
    Record("event " + std::to_string(t.first) + "." + std::to_string(t.second) + "." + std::to_string(t.third));
    if (on_event) on_event(*event);
  }
  void OnFlush() override { Record("flush"); }
  void OnClose() override { Record("close"); }

  std::vector<std::string> Calls() {
    const std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
  // Waits until `count` calls were recorded.
  std::vector<std::string> WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return calls.size() >= count; });
    return calls;
  }

  // The events delivered by `manager` until now: what was submitted before the call has been delivered when
  // it returns (a marker event follows it through the queue).
  std::vector<std::shared_ptr<const IEvent>> Drain(IEventManager& manager) {
    int target = 0;
    {
      const std::lock_guard<std::mutex> guard(lock);
      target = ++markers_sent;
    }
    manager.SendEvent(std::make_shared<EventImpl>(kMarkerType, 0, 0, 1, 0, std::vector<std::uint8_t>{},
                                                  CustomParams{}));
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return markers_seen >= target; });
    return events;
  }
  void Clear() {
    const std::lock_guard<std::mutex> guard(lock);
    calls.clear();
    events.clear();
  }

  std::function<void(const IEvent&)> on_event;
  std::function<void(const std::string&)> on_call;  // runs before the call is recorded
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> calls;
  std::vector<std::shared_ptr<const IEvent>> events;
  int markers_sent = 0;
  int markers_seen = 0;

 private:
  void Record(const std::string& call) {
    if (on_call) on_call(call);
    {
      const std::lock_guard<std::mutex> guard(lock);
      calls.push_back(call);
    }
    changed.notify_all();
  }
};

class RecordingSender final : public mi::Exportable<IBinarySender> {
 public:
  explicit RecordingSender(bool supports_v3 = true) : supports_v3_(supports_v3) {}
  unsigned InterfaceVersion() const override { return IBinarySender::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "RecordingSender"; }

  bool IsDataVersionSupported(DataVersion version) override { return supports_v3_ && version == DataVersion::V3; }
  void Reserved() override {}
  void SendEvent(DataVersion, const std::uint8_t* data, std::size_t size) override { Add(events, data, size); }
  void Flush() override { Add(flushes, nullptr, 0); }
  void SetProductIdentity(DataVersion, const std::uint8_t* data, std::size_t size) override {
    Add(products, data, size);
  }
  void SetUserIdentity(DataVersion, std::int32_t, const std::uint8_t* data, std::size_t size) override {
    Add(users, data, size);
  }

  std::mutex lock;
  std::vector<std::vector<std::uint8_t>> events, products, users, flushes;

 private:
  void Add(std::vector<std::vector<std::uint8_t>>& list, const std::uint8_t* data, std::size_t size) {
    const std::lock_guard<std::mutex> guard(lock);
    list.emplace_back(data, data + size);
  }
  bool supports_v3_;
};

// A manager of the module with one recording consumer.
struct RecordedManager {
  RecordedManager() { manager->AddConsumer(consumer); }
  // The dotted types ("1.13.5") of what was delivered, after everything submitted so far.
  std::vector<std::string> Types() {
    std::vector<std::string> types;
    for (const auto& event : consumer->Drain(*manager)) {
      const EventType t = event->GetType();
      types.push_back(std::to_string(t.first) + "." + std::to_string(t.second) + "." + std::to_string(t.third));
    }
    return types;
  }
  std::vector<std::shared_ptr<const IEvent>> Events() { return consumer->Drain(*manager); }

  std::shared_ptr<IEventManager> manager = ModuleInterface().Acquire()->CreateEventManager();
  std::shared_ptr<RecordingConsumer> consumer = std::make_shared<RecordingConsumer>();
};

// The text of a String parameter, "<none>" when absent or of another type.
inline std::wstring TextParam(const IEvent& event, const std::wstring& name) {
  const auto found = event.GetCustomParams().find(name);
  if (found == event.GetCustomParams().end() || found->second.type != CustomParamType::String) return L"<none>";
  return found->second.string_value;
}

}  // namespace plx::event_manager::testing
