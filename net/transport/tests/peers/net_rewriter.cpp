// Peer program of the rewrite tests: rewrites a file of the download layer forever, to be killed in the middle.
// Modes:
//   hosts   writes the hosts file with an entry for "upd.dorad.test", then removes it again, in turn
//   proxy   saves C:\Proxy.ini with proxy "one.dorad.test" and "two.dorad.test", in turn
// After each rewrite it releases the semaphore "Global\net-rewrites". Exits 1 when a rewrite fails.
#include <string>

#include "base/files/operations/file_content.h"
#include "net/http/proxy/proxy_settings.h"
#include "net/transport/hosts_file.h"
#include "net/transport/tests/peers/net_rewrites.h"
#include "platform/objects/objects.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 87;
  HANDLE done = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, plx::testing::k_rewrites_semaphore);
  if (!done) return 2;
  const std::wstring mode = argv[1];
  for (int i = 0;; i = 1 - i) {
    bool ok = false;
    if (mode == L"hosts") {
      if (i == 0) {
        const std::string& text = plx::testing::k_hosts_with_entry;
        plx::files::set_file_content(plx::testing::k_hosts_path, text.data(), text.size(),
                                     plx::files::content_create_always);
        ok = true;
      } else {
        ok = plx::downloader::RemoveHostsEntries(L"upd.dorad.test");
      }
    } else if (mode == L"proxy") {
      plx::http::ProxySettings p;
      p.ProxyType = 2;
      p.SetProxyName(i == 0 ? L"one.dorad.test" : L"two.dorad.test");
      p.SetCredentials(L"dorad", L"s3cret");
      ok = p.Save(plx::testing::k_proxy_path) == 0;
    }
    if (!ok) return 1;
    ReleaseSemaphore(done, 1, nullptr);
  }
}
