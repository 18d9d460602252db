// Peer program of the detection tests, a module of "dorad-av" with a file version of its own. Mode:
//   version <brand> <product>   prints the version get_info finds for the product (1.1.1.1 when it finds none)
// Exits 0, 1 when the product is not installed, 87 for other arguments.
#include <cstdio>
#include <cwchar>
#include <string>

#include "products/detection/product_installed.h"
#include "products/lumic/product_records.h"

int wmain(int argc, wchar_t** argv) {
  using namespace plx::framework::product_installed;
  if (argc != 4 || std::wstring(argv[1]) != L"version") return 87;
  const auto brand = static_cast<Brand>(std::wcstol(argv[2], nullptr, 10));
  const auto product = static_cast<Product>(std::wcstol(argv[3], nullptr, 10));
  VersionQuad version(L"1.1.1.1");
  if (!installed().get_info(brand, product, 2, &version, nullptr, nullptr)) return 1;
  std::printf("%ls\n", plx::lumic::format_version(version).c_str());
  return 0;
}
