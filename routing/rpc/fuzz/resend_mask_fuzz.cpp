// Fuzz target: the kind list of a resend mask. Any text either fails with an error or gives one to three
// kinds in the order event, request, drifton, each once, and the same path as the full-path reader; a text
// that names a kind exactly gets it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "routing/cross_product/full_paths.h"
#include "routing/rpc/impl/resending/resend_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using plx::event_routing::rpc::notification_type;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string path;
  std::vector<notification_type> kinds;
  try {
    kinds = plx::event_routing::rpc::impl::ParseResendMask(text, path);
  } catch (const std::exception&) {
    return 0;
  }
  if (kinds.empty() || kinds.size() > 3 || !std::is_sorted(kinds.begin(), kinds.end()) ||
      std::adjacent_find(kinds.begin(), kinds.end()) != kinds.end()) {
    std::abort();
  }
  std::string endpoint_part;
  std::string expected_path;
  plx::event_routing::ParseFullPath(text, endpoint_part, expected_path);
  if (path != expected_path) std::abort();
  const auto parameters = plx::event_routing::SplitEndpointParameters(endpoint_part);
  for (const notification_type kind :
       {notification_type::event, notification_type::request, notification_type::drifton}) {
    const char* name = plx::event_routing::rpc::impl::NotificationTypeName(kind);
    const bool named = std::find(parameters.begin(), parameters.end(), name) != parameters.end();
    if (named && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) std::abort();
  }
  return 0;
}
