// The removal of the product's filtering-platform objects: every filter and callout of the two product
// providers on the firewall's layers, their sublayers and then the providers, in one transaction of one
// engine session. Messages go to the "FwHelper" component.
//
// Threading: any thread; each call has its own session.
#pragma once

#include <cstdint>

namespace plx::repository::FwHelper {

// 0, or the result of the engine open, the transaction begin, the commit or the engine close.
std::uint32_t RemoveProductWfpObjects();

}  // namespace plx::repository::FwHelper
