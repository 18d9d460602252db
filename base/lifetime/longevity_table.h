// The module's bookkeeping of longevities announced to the host program: the distinct longevities of 200000
// and more not yet run by the host, the ones whose announcement did not succeed yet (retried on every later
// registration), and the host's registration handles. Created on first use, destroyed by the module's
// runtime exit (which releases the handles, so the host forgets this module's callbacks).
//
// Thread safety: any thread; the table has its own critical section.
#pragma once

namespace plx::lifetime::impl::longevity_table {

// Bookkeeping of a newly registered exit action of the given longevity; may throw standard exceptions.
void note_registration(unsigned longevity);
// Registers a host exit callback for the longevity; false when the host has no store or no connector.
bool announce(unsigned longevity);
// Removes the largest longevity not yet run by the host into `longevity`; false when none is left.
// Releases the host handles once the last one is taken.
bool take_next_group(unsigned& longevity);
void destroy();

}  // namespace plx::lifetime::impl::longevity_table
