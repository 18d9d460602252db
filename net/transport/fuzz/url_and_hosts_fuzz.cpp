// Fuzz target: URL splitting and the hosts-file line reader over arbitrary text. Nothing may fault; the split
// parts come from the URL (host and path are pieces of it, the path starts with "/").
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/transport/hosts_file.h"
#include "net/transport/split_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::wstring url(text.begin(), text.end());
  std::wstring host, scheme, path;
  std::uint16_t port = 0;
  plx::downloader::SplitUrl(url, host, port, scheme, path);
  if (path.empty() || path[0] != L'/') std::abort();
  if (url.find(host) == std::wstring::npos) std::abort();
  if (scheme != L"http" && scheme != L"https") std::abort();
  const auto split = text.find('\n');
  plx::downloader::HostsLineNamesHost(text.substr(0, split), split == std::string::npos ? "" : text.substr(split + 1));
  return 0;
}
