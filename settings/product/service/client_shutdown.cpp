/*
 * Keeps the flag in a file-local atomic, so these two functions are the only way to it and need no
 * lock.
 */
#include "settings/product/service/client_shutdown.h"

#include <atomic>

namespace plx::projects::settings_av::rpc {

namespace {
std::atomic<bool> g_shut_down{false};
}  // namespace

bool IsClientShutDown() { return g_shut_down.load(); }

void SetClientShutDown() { g_shut_down.store(true); }

}  // namespace plx::projects::settings_av::rpc
