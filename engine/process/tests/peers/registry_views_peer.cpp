// Links the company's registry views once, as a run does; exits 0 when they are one key, else 1.
#include "engine/process/run/registry_views.h"

int wmain(int, wchar_t**) { return plx::mervik::LinkCompanyRegistryViews() ? 0 : 1; }
