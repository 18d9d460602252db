// The handle through which callers pass typed data around: it keeps its `IData` alive together with what made
// the data, either the creator's registration in use (holders made by type name, so the creator is not
// removed while the data lives) or a reference on the module whose code made the data.
//
// Threading: a holder is shared through shared pointers; its data follows IData's rules.
#pragma once

#include <memory>

#include "framework/mi/implementations.h"
#include "framework/mi/interfaces.h"
#include "framework/serialization/holders/data.h"

namespace plx::serialization {

class IDataHolder : public virtual mi::IExportable, public InterfaceBase {
 public:
  static constexpr const char* type_name = "plx::serialization::IDataHolder";
  static constexpr unsigned interface_version = 1;

  virtual IData& GetData() const = 0;
};

// The data of `holder` as the holder class H, or null when it is another kind.
template <class H>
H* DataAs(const IDataHolder& holder) {
  return dynamic_cast<H*>(&holder.GetData());
}

}  // namespace plx::serialization
