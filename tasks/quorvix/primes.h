// The records of the object-instance framework: a registered factory and a stored instance, untyped.
//
// Thread safety: plain data, guarded by the lock of the map that holds them.
#pragma once

#include <cstdint>
#include <memory>

#include "tasks/quorvix/interfaces.h"

namespace plx::quorvix::detail {

template <class T = void>
struct PrimeFactory;

template <>
struct PrimeFactory<void> {
  PrimeFactory(type_id type, dependency_list dependencies, quorvix::creator create, std::uint32_t flags)
      : type(type), dependencies(std::move(dependencies)), create(std::move(create)), flags(flags) {}
  virtual ~PrimeFactory() = default;

  type_id type;
  dependency_list dependencies;
  quorvix::creator create;
  std::uint32_t flags;
};

template <class T = void>
struct Prime;

template <>
struct Prime<void> {
  Prime(type_id type, std::shared_ptr<void> instance, dependency_list dependencies, std::uint32_t flags)
      : type(type), instance(std::move(instance)), dependencies(std::move(dependencies)), flags(flags) {}
  virtual ~Prime() = default;

  type_id type;
  std::shared_ptr<void> instance;  // empty once released
  dependency_list dependencies;
  std::uint32_t flags;
};

}  // namespace plx::quorvix::detail
