// A test library carrying its own copy of the crash guard (its own holder and statics, hidden from the
// program's), for the crash peer's two copies in one process. Exports, each over this copy's module:
//   "SecondCopyInstall" (folder) -> Install(folder, 0x3FF, 3) with settings disabled
//   "SecondCopyWriteDump" () -> an uncounted manual dump with the cause "second copy"
//   "SecondCopyUninstall" () -> 1 when Uninstall answered true
#include <cstdint>

#include "guard/crashguard/global_module_holder.h"
#include "platform/modules/modules.h"

namespace {

plx::crashguard::GlobalModuleHolder g_holder;

std::int32_t SecondCopyInstall(const wchar_t* folder) {
  const auto module = g_holder.module();
  module->DisableSettings();
  return static_cast<std::int32_t>(module->Install(folder, 0x3FF, 3));
}

std::int32_t SecondCopyWriteDump() {
  return static_cast<std::int32_t>(g_holder.module()->WriteDump(nullptr, nullptr, L"second copy", 0, true));
}

std::int32_t SecondCopyUninstall() { return g_holder.module()->Uninstall() ? 1 : 0; }

}  // namespace

PLX_EXPORT("SecondCopyInstall", SecondCopyInstall);
PLX_EXPORT("SecondCopyWriteDump", SecondCopyWriteDump);
PLX_EXPORT("SecondCopyUninstall", SecondCopyUninstall);
