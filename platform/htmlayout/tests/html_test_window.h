// The HTML view fixture now lives in tests/support/html_view.h; this name stays for the tests that use it.
#pragma once

#include "tests/support/html_view.h"
