#include "remote/corvil_sync_module.h"

#include "framework/exceptions/exceptions.h"

namespace plx::corvilsync::detail {

std::shared_ptr<ICorvilSyncModule> AcquireCorvilSyncModule() {
  throw exceptions::error("remote configuration module is not available");
}

}  // namespace plx::corvilsync::detail
