// The event manager's vocabulary, as exportable interfaces: an event (a three-number type, a time, a Windows
// session, custom parameters and one typed data block), the identities of the product and of a user session,
// and the parties of delivery (consumers, preprocessors, binary senders) with the manager that serves them.
// Objects cross modules as shared pointers to these interfaces; a receiver checks the interface version with
// the Check*Version functions before it touches one. Slot order is a contract: never reorder operations.
//
// Threading: events and identities carry no lock; a producer fills an event on one thread and then shares it
// read-only. A manager's operations may be called from any thread (see manager/event_manager_impl.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/mi/interfaces.h"
#include "platform/base/wide.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"

namespace plx::event_manager {

// Selects the binary form of events and identities: events accept 2 and 3 (same bytes), identities 3.
enum class DataVersion : std::int32_t { V2 = 2, V3 = 3 };

struct EventType {
  std::int32_t first = 0;
  std::int32_t second = 0;
  std::int32_t third = 0;
  friend bool operator==(const EventType&, const EventType&) = default;
};

enum class CustomParamType : std::int32_t { None = 0, String = 1, Integer = 2 };

struct CustomParamValue {
  CustomParamType type = CustomParamType::None;
  std::wstring string_value;
  std::int64_t int_value = 0;
  // Copied with the value; neither the dump nor the binary form carries it.
  std::vector<std::uint8_t> binary_value;
  friend bool operator==(const CustomParamValue&, const CustomParamValue&) = default;
};

// Ordered by UTF-16 code units, as the names are ordered on Windows.
using CustomParams = std::map<std::wstring, CustomParamValue, platform::utf16_less>;

class IEvent : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IEvent";
  static constexpr unsigned interface_version = 3;

  virtual void SetType(const EventType& type) = 0;
  virtual EventType GetType() const = 0;
  virtual void SetData(std::int32_t data_type, std::int32_t data_version, std::vector<std::uint8_t>&& data) = 0;
  virtual void SetData(std::int32_t data_type, std::int32_t data_version, const std::vector<std::uint8_t>& data) = 0;
  virtual const std::vector<std::uint8_t>& GetData() const = 0;
  // 100-nanosecond units since 1970-01-01 00:00 UTC.
  virtual void SetTime(std::int64_t time) = 0;
  virtual std::int64_t GetTime() const = 0;
  virtual void SetSessionId(std::int32_t session) = 0;
  virtual std::int32_t GetSessionId() const = 0;
  virtual std::int32_t GetDataType() const = 0;
  virtual std::int32_t GetDataVersion() const = 0;
  virtual CustomParams& GetCustomParams() = 0;
  virtual const CustomParams& GetCustomParams() const = 0;
};

// Every getter fills its argument and answers true when the value is present.
class IProductIdentity : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IProductIdentity";
  static constexpr unsigned interface_version = 10;

  virtual bool GetProductCode(int& value) const = 0;
  virtual bool GetProductVariant(int& value) const = 0;
  virtual bool GetProductDescription(std::wstring& value) const = 0;
  virtual bool GetInternalVersion(int& value) const = 0;
  virtual bool GetBuildVariant(int& value) const = 0;
  virtual bool GetPartnerId(std::wstring& value) const = 0;
  virtual bool GetHwId(std::wstring& value) const = 0;
  virtual bool GetGuid(std::wstring& value) const = 0;
  virtual bool GetVpnName(std::wstring& value) const = 0;
  // Ids of the custom data blocks, such as "tolbin::ostrel_product".
  virtual std::vector<std::string> GetCustomDataIds() const = 0;
  virtual bool GetCustomData(const std::string& id, std::vector<std::uint8_t>& data) const = 0;
  virtual bool GetBackendEnvironment(std::wstring& value) const = 0;
  virtual bool GetProductLanguage(std::wstring& value) const = 0;
  virtual bool GetEndpointId(std::wstring& value) const = 0;
  virtual bool GetFingerPrint(std::wstring& value) const = 0;
  virtual bool GetAccountIds(std::vector<std::wstring>& value) const = 0;
  virtual bool GetTenantId(std::wstring& value) const = 0;
  virtual bool GetRepoId(std::wstring& value) const = 0;
};

class IUserIdentity : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IUserIdentity";
  static constexpr unsigned interface_version = 2;

  virtual bool GetUuid(std::wstring& value) const = 0;
  virtual bool GetSecondaryId(std::wstring& value) const = 0;
};

// Called by a manager one call at a time; failures are reported by throwing a std::exception.
class IEventConsumer : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IEventConsumer";
  static constexpr unsigned interface_version = 2;

  virtual void OnNewProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) = 0;
  virtual void OnNewUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) = 0;
  virtual void OnCloseSession(std::int32_t session) = 0;
  virtual void OnNewEvent(const std::shared_ptr<const IEvent>& event) = 0;
  virtual void OnFlush() = 0;
  // Detached: no further calls from this manager.
  virtual void OnClose() = 0;
};

class IEventManager;

// Each On* answering false stops the delivery of what it was given.
class IEventPreprocessor : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IEventPreprocessor";
  static constexpr unsigned interface_version = 1;

  virtual bool OnNewProductIdentity(IEventManager& manager, const std::shared_ptr<const IProductIdentity>& identity) = 0;
  virtual bool OnNewUserIdentity(IEventManager& manager, std::int32_t session,
                                 const std::shared_ptr<const IUserIdentity>& identity) = 0;
  virtual void OnCloseSession(IEventManager& manager, std::int32_t session) = 0;
  virtual bool OnNewEvent(IEventManager& manager, const std::shared_ptr<const IEvent>& event) = 0;
  virtual void OnClose(IEventManager& manager) = 0;
};

// Receives encoded events and identities.
class IBinarySender : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IBinarySender";
  static constexpr unsigned interface_version = 2;

  virtual bool IsDataVersionSupported(DataVersion version) = 0;
  // Never called by the event manager; keeps the slot.
  virtual void Reserved() = 0;
  virtual void SendEvent(DataVersion version, const std::uint8_t* data, std::size_t size) = 0;
  virtual void Flush() = 0;
  virtual void SetProductIdentity(DataVersion version, const std::uint8_t* data, std::size_t size) = 0;
  virtual void SetUserIdentity(DataVersion version, std::int32_t session, const std::uint8_t* data,
                               std::size_t size) = 0;
};

// Delivery runs later, on tasks; every operation returns once its work is queued.
class IEventManager : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::event_manager::IEventManager";
  static constexpr unsigned interface_version = 3;

  virtual void SetProductIdentity(const std::shared_ptr<const IProductIdentity>& identity) = 0;
  virtual void SetUserIdentity(std::int32_t session, const std::shared_ptr<const IUserIdentity>& identity) = 0;
  virtual void CloseSession(std::int32_t session) = 0;
  virtual void SendEvent(const std::shared_ptr<const IEvent>& event) = 0;
  virtual void Flush() = 0;
  // WTS_SESSION_LOGOFF closes the notified session; everything else is ignored.
  virtual void OnSessionChange(std::uint32_t code, const WTSSESSION_NOTIFICATION* notification) = 0;
  virtual void AddConsumer(const std::shared_ptr<IEventConsumer>& consumer) = 0;
  virtual void RemoveConsumer(const std::shared_ptr<IEventConsumer>& consumer) = 0;
  virtual void AddBinarySender(const std::shared_ptr<IBinarySender>& sender) = 0;
  virtual void RemoveBinarySender(const std::shared_ptr<IBinarySender>& sender) = 0;
  virtual void AddPreprocessor(const std::shared_ptr<IEventPreprocessor>& preprocessor) = 0;
  virtual void RemovePreprocessor(const std::shared_ptr<IEventPreprocessor>& preprocessor) = 0;
};

// Base contract, then the interface's own version; plx::WrongIfcVersion on a mismatch, on the caller's thread.
void CheckEventVersion(const IEvent& event);
void CheckProductIdentityVersion(const IProductIdentity& identity);
void CheckUserIdentityVersion(const IUserIdentity& identity);
void CheckConsumerVersion(const IEventConsumer& consumer);

}  // namespace plx::event_manager
