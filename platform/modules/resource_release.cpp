// FreeResource: loaded resources live as long as their module.
#include "platform/modules/resources.h"

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }
