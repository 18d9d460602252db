// The trust of the product's self-protection driver in this process: asked of the driver, and, when the
// driver does not trust the process, requested through the driver bridge. The run goes on whatever comes
// of it; the outcome is only logged.
//
// Thread safety: any thread.
#pragma once

namespace plx::dolbrack {

void EnsureSelfDefenseTrust();

}  // namespace plx::dolbrack
