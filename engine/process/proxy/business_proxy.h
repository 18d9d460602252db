// How a business installation is managed and which proxy the engine's downloads use: the business flags of
// the run state, the download wrapper's proxy (Proxy.ini of the program folder), the proxy sources of a fresh
// installation (the custom INI, the business console file "kcc.cfg", the user's Internet settings) and the
// process-wide proxy built from the wrapper's. Steps of the detection of the installed product, in its order.
// A source whose port is outside 1..65535 is not taken (logged); passwords never reach the log.
//
// Threading: the run's main thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/state/mervik_state.h"
#include "net/download/dld_wrapper.h"

namespace plx::mervik {

// Outside the self-extracting start modes (`start_mode` as the command line gave it) and for a business
// `edition`: the managed flag from the settings, and the remote-administration flag cleared unless the
// administration client is installed and has a server.
void ApplyBusinessFlags(MervikState& state, std::int32_t start_mode, std::int32_t edition);

// The wrapper's agent name and its proxy settings from "<program_folder>\setup\Proxy.ini", logged, and the
// bypass-for-local-server setting.
void LoadWrapperProxy(downloader::DldWrapper& wrapper, const std::wstring& program_folder);

// The proxy of a fresh installation; the caller runs it in the self-extracting start modes only. Business
// editions take the custom INI ("cust_ini", which also updates the "bconfig" file) or else the business
// console file; when neither set a proxy, the user's Internet settings are read.
void ReadFreshInstallProxy(const MervikState& state, downloader::DldWrapper& wrapper, std::int32_t edition);

// Installs the wrapper's proxy as the process-wide proxy. Throws plx::exceptions::error when the port does not
// fit in 16 bits.
void InstallGlobalProxy(const downloader::DldWrapper& wrapper);

}  // namespace plx::mervik
