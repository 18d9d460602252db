// The product service's settings role as a program of its own (product_service.h): the settings tests install
// it as the product's service. Its main program exports "IsRunningInsideDoradService", as the service's does.
#include <string>

#include "platform/windows.h"
#include "tests/support/peers/product_service.h"

// The settings framework of this process knows by this export that it runs inside the product's service.
int IsRunningInsideDoradService() { return 1; }
PLX_EXPORT("IsRunningInsideDoradService", IsRunningInsideDoradService);

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring(argv[1]) == L"serve") return serve_settings_plainly(argc, argv);
  return 2;
}
