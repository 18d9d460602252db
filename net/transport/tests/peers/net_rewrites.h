// What the rewrite tests and their peer program share: the files rewritten and their two states.
#pragma once

#include <string>

namespace plx::testing {

inline constexpr wchar_t k_rewrites_semaphore[] = L"Global\\net-rewrites";
inline constexpr wchar_t k_hosts_path[] = L"C:\\Windows\\System32\\drivers\\etc\\hosts";
inline constexpr wchar_t k_proxy_path[] = L"C:\\Proxy.ini";
inline const std::string k_hosts_with_entry =
    "# the machine's hosts\r\n127.0.0.1 localhost\r\n10.0.0.9\tUPD.dorad.test # moved\r\n10.0.0.8 keep.dorad.test\r\n";
inline const std::string k_hosts_without_entry =
    "# the machine's hosts\r\n127.0.0.1 localhost\r\n10.0.0.8 keep.dorad.test\r\n";

}  // namespace plx::testing
