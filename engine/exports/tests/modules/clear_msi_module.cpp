// Test module: the Installer clean-up custom action in a library that carries a test peer as its clean-up
// tool (FILE 54869), where the engine library carries the real tool.
#include "engine/exports/custom_actions.h"
#include "platform/modules/modules.h"

PLX_EXPORT("_AcsClearMsiFromQozAndFmw@16", plx::mervik::exports::AcsClearMsiFromQozAndFmw);
