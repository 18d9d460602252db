// The product id of the calling module: the "ProductId" of its version resource, which names the product the
// module was built for; process-wide objects and markers are named after it.
//
// Safe from any thread.
#pragma once

#include <string>

namespace plx::module_identity {

// UTF-8. Throws exceptions::logical_failure "Unable to get product id from resources: <why>".
std::string GetProductIdFromResources();

}  // namespace plx::module_identity
