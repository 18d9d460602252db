// The settings service client's shutdown flag: process-wide, clear until the library's exit action sets it,
// never cleared again. After it no client operation reaches the service (last error 1115).
//
// Threading: any thread.
#pragma once

namespace plx::projects::settings_av::rpc {

bool IsClientShutDown();
void SetClientShutDown();

}  // namespace plx::projects::settings_av::rpc
