// The shutdown blocker. Its window and blocking logic are added with the setup operations; until then the
// program starts on its machine and ends with success.
#include "platform/types.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
