// The host's strings, message boxes, consent prompts and confirmations, with and without a running GUI.
#include "engine/gui/gui_wizard.h"

#include <gtest/gtest.h>

#include "engine/gui/tests/support/gui_host_fixture.h"

PLX_TEST_RECORDING_LOG_MODULE()
