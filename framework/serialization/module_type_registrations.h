// This library's list of type registrations, created on first use and cleared by its exit action one step
// above the binary serialization module's own longevity, so that every type registered through it is undone
// while the serialization modules still exist.
//
// Threading: any thread; concurrent first callers get the same list.
#pragma once

#include "framework/registrations/registrations.h"

namespace plx::serialization {

// Creating it asks the binary serialization module for its longevity, and fails with that module's accessor
// errors when it is gone.
tasklib::registrations& ModuleTypeRegistrations();

}  // namespace plx::serialization
