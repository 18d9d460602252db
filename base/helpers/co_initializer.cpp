#include "base/helpers/co_initializer.h"

#include "framework/exceptions/exceptions.h"
#include "platform/com/com.h"

namespace plx::wrappers {

co_initializer::co_initializer(DWORD flags) {
  const HRESULT result = CoInitializeEx(nullptr, flags);
  if (result == RPC_E_CHANGED_MODE) return;
  if (result < 0) throw exceptions::error(static_cast<int>(result), "CoInitializeEx");
  set_initialized([] { CoUninitialize(); }, "CoUninitialize");
}

}  // namespace plx::wrappers
