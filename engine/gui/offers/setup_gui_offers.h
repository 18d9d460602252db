// The setup GUI's side of the offers: resetting the offered products before a decision, installing the
// accepted ones after the product's own installation (with progress, failure boxes and offer events), and
// downloading, checking and starting the installer of an accepted URL offer. The offer decision itself is
// SetupGuiOfferEvent of the bridge (setup_gui_bridge.h); all of them work on the published setup data.
//
// Threading: the engine thread (the installation) or the GUI thread (the intro's decision), never both at
// once; an installer blocks its caller until it ends, while progress reaches the GUI through the hub.
#pragma once

#include <cstdint>

namespace plx::mervik {

// For products 1, 3 and 4: with `reset`, forgets their checks, offers and installation attempt; always sets
// their install kind (2 for an update, else 1).
void ResetOfferProducts(bool reset);
// Installs the accepted offers, spreading `amount` of the main progress over them; without a success the URL
// offer is tried. True when a product or the URL offer was installed.
bool SetupGuiInstallProducts(std::uint32_t amount);
// The accepted URL offer's installer: downloaded over https only into the setup folder, opened once denying
// writers and deleters, its signature checked on that open file and started while it is held. `failed`
// (optional) tells whether an attempt did not install; a download error leaves it false. True when installed.
bool RunUrlOfferInstaller(bool* failed);

}  // namespace plx::mervik
