// The object-instance framework's interfaces: instances of components reached by interface type. A factory
// is registered per type; the first request creates the instance and keeps it; mocks put in front of the real
// instances win every lookup; the unload event and UnloadAll release the instances in the order the
// registrations' dependency lists give (a type after every type it lists).
//
// Thread safety: every operation may be called from any thread. Creators run without any framework lock held
// and may request other instances. Notification handlers run under the notifications' lock and must not
// subscribe, unsubscribe or notify.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace plx::quorvix {

using type_id = std::type_index;
using creator = std::function<std::shared_ptr<void>()>;
using dependency_list = std::vector<type_id>;

// Flags of a registration.
inline constexpr std::uint32_t create_on_registration = 0x01;
inline constexpr std::uint32_t registered_flag = 0x02;  // set by every registration and by mocks; tested by nothing
inline constexpr std::uint32_t late_unload = 0x04;      // released after the others; no dependency list
inline constexpr std::uint32_t not_kept = 0x08;         // every request creates a new instance
inline constexpr std::uint32_t keep_until_unload_all = 0x10;

// Events of the notifications.
inline constexpr std::uint32_t event_module_unload = 0;
inline constexpr std::uint32_t event_full_unload = 1;

class ICore {
 public:
  virtual ~ICore() = default;
  virtual bool HasInstance(type_id type) = 0;
  virtual std::shared_ptr<void> GetInstance(type_id type) = 0;
  // The object must point at the type itself (converted to the interface before it became untyped).
  virtual void SetMock(type_id type, std::shared_ptr<void> object) = 0;
  // A mock the framework does not own: its release does nothing.
  virtual void SetMock(type_id type, void* object) = 0;
  virtual void ClearMocks() = 0;
  virtual void UnloadAll() = 0;
  virtual void CreateInstanceNow(type_id type) = 0;
};

class IFactories {
 public:
  virtual ~IFactories() = default;
  // The creator must return the instance converted to `type` (see RegisterTypedFactory).
  virtual void RegisterFactory(type_id type, creator create, std::uint32_t flags, dependency_list dependencies) = 0;
  virtual void ResetRegistrationCallback() = 0;
};

class INotifications {
 public:
  virtual ~INotifications() = default;
  virtual std::uint32_t Subscribe(std::uint32_t event, std::function<void()> handler) = 0;
  virtual void Unsubscribe(std::uint32_t event, std::uint32_t handler_id) = 0;
};

class ISettings {
 public:
  virtual ~ISettings() = default;
  virtual void SetFlags(std::uint32_t bits) = 0;
  virtual void ClearFlags(std::uint32_t bits) = 0;
  virtual std::uint32_t GetFlags() = 0;
};

// Bit of the settings: a Single<> type may be constructed again while an instance of its interface exists.
inline constexpr std::uint32_t settings_allow_repeated_single = 0x01;

// Registers a factory of interface I whose creator returns a pointer to I (or to a class derived from it).
template <class I, class Create>
void RegisterTypedFactory(IFactories& factories, Create create, std::uint32_t flags,
                          dependency_list dependencies = {}) {
  factories.RegisterFactory(
      typeid(I), [create = std::move(create)]() -> std::shared_ptr<void> { return std::shared_ptr<I>(create()); },
      flags, std::move(dependencies));
}

}  // namespace plx::quorvix
