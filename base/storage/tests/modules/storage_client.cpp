// Test library: another module of the process with its own copy of the storage library (and so its own
// cached block and connector lookup), reached through its exports.
#include "base/storage/process_local_storage.h"
#include "base/storage/typed_values.h"
#include "platform/modules/modules.h"

namespace {

void* client_storage() { return &plx::storage::get_process_local_storage(); }

void client_write(const char* name, std::uint32_t value) {
  plx::storage::write_process_value<std::uint32_t>(name, value);
}

// 0 when the name is absent.
std::uint32_t client_read(const char* name) {
  return plx::storage::read_process_value<std::uint32_t>(name).value_or(0);
}

}  // namespace

PLX_EXPORT("client_storage", client_storage);
PLX_EXPORT("client_write", client_write);
PLX_EXPORT("client_read", client_read);
