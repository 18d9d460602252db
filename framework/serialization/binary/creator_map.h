// The store behind the binary type registry: per type name, the registered creators of empty data objects in
// registration order, each with an id and a usage counter. Every data object made through a creator counts as
// one of its users (a `use_creator`), and removing a creator waits until its users are gone, so a creator is
// never destroyed while data made by it lives. A registration lasts as long as its cookie.
//
// Threading: any thread. Lookups take the map lock shared, registration and removal exclusively; creators run
// outside it. A thread that still holds data of a creator must not release that creator's cookie: the release
// waits for the data (without limit unless the cookie was made with one).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "framework/registrations/keep_registered.h"
#include "framework/serialization/holders/data.h"
#include "platform/base/types.h"
#include "tasks/threading/critical_section.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::serialization::impl {

using creator_function = std::function<std::shared_ptr<IData>(const std::string& type_name)>;

// The live users of one creator. Its manual-reset event is reset by a waiter while users are left and
// signalled when the last one goes while someone waits: a user that comes and goes with nobody waiting (the
// holders of every message) touches no event.
class UsageCounter {
 public:
  UsageCounter();
  ~UsageCounter();
  UsageCounter(const UsageCounter&) = delete;
  UsageCounter& operator=(const UsageCounter&) = delete;

  void add_user();
  void remove_user();
  // Waits until no user is left, at most `milliseconds` (INFINITE: no limit); the users still alive then.
  std::uint32_t wait_unused(DWORD milliseconds);

 private:
  threading::critical_section lock_;
  std::uint32_t count_ = 0;
  std::uint32_t waiters_ = 0;
  HANDLE event_ = nullptr;
};

namespace detail {
class use_creator_interface : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::serialization::impl::use_creator";
  static constexpr unsigned interface_version = 1;
  virtual std::shared_ptr<IData> Create(const std::string& type_name) const = 0;
};
}  // namespace detail

// One user of a creator, from construction to destruction.
class use_creator final : public mi::Exportable<detail::use_creator_interface> {
 public:
  use_creator(std::shared_ptr<UsageCounter> counter, std::shared_ptr<const creator_function> creator);
  ~use_creator() override;
  use_creator(const use_creator&) = delete;
  use_creator& operator=(const use_creator&) = delete;

  unsigned InterfaceVersion() const override { return interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::serialization::impl::use_creator"; }
  // The creator's data (empty when it makes none); std::bad_function_call for an empty creator.
  std::shared_ptr<IData> Create(const std::string& type_name) const override;

 private:
  std::shared_ptr<UsageCounter> counter_;
  std::shared_ptr<const creator_function> creator_;
};

class DataCreatorMap : public std::enable_shared_from_this<DataCreatorMap> {
 public:
  struct entry {
    std::uint32_t id = 0;
    std::shared_ptr<UsageCounter> counter;
    std::shared_ptr<const creator_function> creator;
  };

  static std::shared_ptr<DataCreatorMap> make() { return std::shared_ptr<DataCreatorMap>(new DataCreatorMap()); }

  std::uint32_t Register(const std::string& type_name, const creator_function& creator);
  // The cookie whose release unregisters (name, id); with a limit, the release waits at most that long for
  // the creator's data and logs how many were still alive.
  std::shared_ptr<tasklib::keep_registered> make_keep_creator_registered(const std::string& type_name, std::uint32_t id,
                                                                         DWORD wait_limit = INFINITE);
  // The earliest creator still registered for the name, in use; empty when there is none.
  std::shared_ptr<use_creator> GetCreator(const std::string& type_name);
  std::optional<entry> Remove(const std::string& type_name, std::uint32_t id);
  void Unregister(const std::string& type_name, std::uint32_t id, DWORD wait_limit = INFINITE);

 private:
  DataCreatorMap() = default;

  threading::recursive_shared_mutex lock_;
  std::uint32_t last_id_ = 0;
  // Looked up on every holder made from a type name (each message received): hashed, not ordered.
  std::unordered_map<std::string, std::vector<entry>> creators_;
};

}  // namespace plx::serialization::impl
