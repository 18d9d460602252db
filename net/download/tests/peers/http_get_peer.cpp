// Peer program of the kill-and-resume test: one HttpGet with resume of "file.bin" of class "vps", starting at
// the libcurl IPv4 type, with the servers.def and the target named on its command line. Exits with the
// download's result code (87 for a wrong command line, 2 for servers.def that does not load).
#include "net/download/dld_wrapper.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 87;
  using plx::downloader::DldWrapper;
  DldWrapper w;
  if (!w.servers.Load(argv[1], true, 0, nullptr)) return 2;
  w.servers.currentClass = L"vps";
  w.typeMemory[L"vps"] = DldWrapper::TypeMemory{true, false, DldWrapper::kCurlIPv4};
  return static_cast<int>(w.HttpGet(L"file.bin", argv[2], true, 0, false, {}));
}
