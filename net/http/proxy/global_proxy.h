// The process-wide proxy settings of the HTTP client and the download layer, shared by every module of the
// process through one named slot of the process storage ("plx::net::GlobalProxy"). The slot holds a pointer
// to a heap copy of the shared pointer, since stored values are plain bytes; the copy is replaced and read
// under the storage's lock, so a reader keeps the settings it took while a writer replaces them.
//
// Threading: any thread; the once-only report of a missing proxy is guarded by an atomic flag.
#pragma once

#include <memory>

#include "net/http/proxy/proxy_settings.h"

namespace plx::net {

class GlobalProxy {
 public:
  // The stored settings, or none before the engine's start-up set them.
  static std::shared_ptr<const ProxySettings> Get();
  static void Set(std::shared_ptr<const ProxySettings> settings);
  // Get, or (reported once per process) defaults made on first use: no proxy, port 8080, fallback.
  static std::shared_ptr<const ProxySettings> GetOrDefault();
};

}  // namespace plx::net
