// The setting naming the remote-configuration service's built-in default host, where the main syncer turns
// when the configured host failed (its default is the settings framework's; empty: no second round).
//
// Threading: a constant.
#pragma once

namespace plx::corvilsync {

inline constexpr const wchar_t* kDefaultServiceHostPath = L"pxcfg://settings/RemoteConfiguration/ServiceHost";

}  // namespace plx::corvilsync
