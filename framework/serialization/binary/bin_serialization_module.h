// The binary serialization module: the process-wide registry that maps a type name to a creator of empty
// data objects, and makes holders by type name. A receiver that gets a type name and a binary form creates
// the holder by name, gives it the bytes and reads the value; a sender sets the value and asks for the bytes.
// The built-in types ("binary", "json", "string", "wstring", "bool", "char", "int8" ... "uint64", "float",
// "double", "long double" and the typed-value frame "struct plx::serialization::unknown_data") are
// registered by the module itself.
//
// The module lives from its first use to its exit action at longevity 201007. Its destruction ends the
// built-in registrations, waiting a bounded time for their data objects still alive and logging what was left.
//
// Threading: any thread; see creator_map.h for the waits of releasing a registration.
#pragma once

#include <memory>
#include <string>

#include "framework/mi/interfaces.h"
#include "framework/mi/module_interface.h"
#include "framework/registrations/keep_registered.h"
#include "framework/serialization/binary/creator_map.h"
#include "framework/serialization/holders/data_holder.h"

namespace plx::serialization {

class IBinSerializationModule : public mi::IModule {
 public:
  static constexpr const char* type_name = "plx::serialization::IBinSerializationModule";
  static constexpr unsigned interface_version = 2;
  // error "Binary Serialization Module already unloaded."
  [[noreturn]] static void on_missing_instance();

  // The module's exit order.
  virtual unsigned Longevity() const = 0;
  // The registration lasts as long as the returned cookie. Several creators of one name are kept in order;
  // the first still registered is used.
  virtual std::shared_ptr<tasklib::keep_registered> RegisterDataType(const std::string& type_name,
                                                                     const impl::creator_function& creator) = 0;
  // A holder of a new empty data object of the type; empty when no creator is registered for the name or the
  // creator makes none. A creator's exception propagates.
  virtual std::shared_ptr<IDataHolder> CreateData(const std::string& type_name) = 0;
  // A holder of `data` that keeps the module containing `module_address` loaded while it lives.
  virtual std::shared_ptr<IDataHolder> CreateData(std::shared_ptr<IData> data, const void* module_address) = 0;
};

namespace detail::bin_ser {
std::shared_ptr<IBinSerializationModule> CreateBinSerializationModule();
}  // namespace detail::bin_ser

using BinSerializationModuleInterface =
    mi::ModuleInterface<IBinSerializationModule, &detail::bin_ser::CreateBinSerializationModule>;

// The module, created on first use; the errors of its accessor.
inline std::shared_ptr<IBinSerializationModule> BinSerialization() {
  return BinSerializationModuleInterface().Acquire();
}

// A new holder of the built-in "wstring" type made through the module, holding `text`; null when the module
// makes no such holder.
std::shared_ptr<IDataHolder> MakeWstringData(const std::wstring& text);

}  // namespace plx::serialization
