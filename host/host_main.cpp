// The setup host program. Its start-up, switches and calls into the engine are added with the host's own
// code; until then the program starts on its machine and ends with success.
#include "platform/types.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) { return 0; }
