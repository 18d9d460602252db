// The event manager module: the entry through which the system reaches event managers (private ones and the
// process-wide global one), creates events and user identities, converts events and identities to and from
// their binary forms, and owns the log of the whole event manager ("evnt_mgr"). It is built in; the library
// descriptor names its module file, which is never loaded.
//
//   std::shared_ptr<plx::event_manager::IModule> module = plx::event_manager::ModuleInterface().Acquire();
//
// Threading: every operation from any thread. The global slot is read and replaced under the process-wide
// atomic shared-pointer lock, which is never held while a manager closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "telemetry/events/event_manager.h"

namespace plx::event_manager {

class IModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::event_manager::IModule";
  static constexpr unsigned interface_version = 5;

  // An empty path detaches the file.
  virtual void SetLogFile(const std::wstring& path) = 0;
  // A new manager holding the default preprocessor.
  virtual std::shared_ptr<IEventManager> CreateEventManager() = 0;
  // fatal "Event Manager: Global was already initialized" when there is one (which stays).
  virtual void InitializeGlobal() = 0;
  // error "Event Manager: Using of uninitialized Global event manager" when there is none.
  virtual std::shared_ptr<IEventManager> GetGlobal() = 0;
  // Closes and drops the global manager; nothing without one.
  virtual void CloseGlobal() = 0;
  virtual std::shared_ptr<IEvent> CreateEvent() = 0;
  // The errors of binary_forms.h: unsupported version, bytes that do not parse, interface mismatches.
  virtual std::shared_ptr<IEvent> CreateEventFromBinary(DataVersion version, const std::uint8_t* data,
                                                        std::size_t size) = 0;
  virtual std::vector<std::uint8_t> SerializeEvent(const std::shared_ptr<const IEvent>& event, DataVersion version) = 0;
  virtual std::shared_ptr<IProductIdentity> CreateProductIdentityFromBinary(DataVersion version,
                                                                            const std::uint8_t* data,
                                                                            std::size_t size) = 0;
  virtual std::vector<std::uint8_t> SerializeProductIdentity(const std::shared_ptr<const IProductIdentity>& identity,
                                                             DataVersion version) = 0;
  virtual std::shared_ptr<IUserIdentity> CreateUserIdentityFromBinary(DataVersion version, const std::uint8_t* data,
                                                                      std::size_t size) = 0;
  virtual std::vector<std::uint8_t> SerializeUserIdentity(const std::shared_ptr<const IUserIdentity>& identity,
                                                          DataVersion version) = 0;
  virtual std::shared_ptr<IUserIdentity> CreateUserIdentity(const std::wstring& uuid,
                                                            const std::wstring& secondary_id) = 0;
  virtual std::shared_ptr<IUserIdentity> CreateUserIdentity(const std::wstring& uuid) = 0;
};

namespace detail {

// The module object, a lifetime singleton of longevity 201018 created on first request.
std::shared_ptr<IModule> CreateEventManagerModule();

struct LibraryDescriptor {
  static constexpr const char* name = "evmana.dll";
};

}  // namespace detail

using ModuleInterface = mi::ModuleInterface<IModule, &detail::CreateEventManagerModule, detail::LibraryDescriptor>;

}  // namespace plx::event_manager
