// The process-wide libcurl initialisation and the fallback DNS servers of the plain HTTP transfers (see
// curl_http.h).
#include <curl/curl.h>

#include <mutex>

#include "base/storage/typed_values.h"
#include "framework/exceptions/exceptions.h"
#include "net/http/transfer/curl_http.h"
#include "platform/windows.h"

namespace plx::net {

namespace {

constexpr char k_slot[] = "plx::net::CurlSafeGlobalInit";
constexpr DWORD k_wait_ms = 60000;

// The mutex of the process storage, made by the first module that asks.
HANDLE GetMutex() {
  {
    storage::storage_lock lock;
    if (const auto stored = storage::read_process_value<void*>(k_slot); stored && *stored) return *stored;
  }
  HANDLE made = CreateMutexW(nullptr, FALSE, nullptr);
  storage::storage_lock lock;
  if (const auto stored = storage::read_process_value<void*>(k_slot); stored && *stored) {
    CloseHandle(made);
    return *stored;
  }
  storage::write_process_value<void*>(k_slot, made);
  return made;
}

// Held while at least one transfer object lives; the clean-up runs when the process lets the last go.
struct CurlInit {
  bool initialised = false;
  CurlInit() {
    const HANDLE mutex = GetMutex();
    const DWORD wait = WaitForSingleObject(mutex, k_wait_ms);
    const CURLcode code = curl_global_init(CURL_GLOBAL_ALL);
    initialised = code == CURLE_OK;
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(mutex);
    if (!initialised) throw exceptions::error(static_cast<int>(code), "curl_global_init failed.");
  }
  ~CurlInit() {
    const HANDLE mutex = GetMutex();
    const DWORD wait = WaitForSingleObject(mutex, k_wait_ms);
    if (initialised) curl_global_cleanup();
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(mutex);
  }
};

std::mutex g_lock;
std::string& FallbackServers() {
  static auto* servers = [] {
    auto* joined = new std::string;
    for (const std::wstring& server : DefaultFallbackDnsServers()) {
      if (!joined->empty()) *joined += ",";
      joined->append(server.begin(), server.end());  // dotted quads: ASCII
    }
    return joined;
  }();
  return *servers;
}

}  // namespace

const std::vector<std::wstring>& DefaultFallbackDnsServers() {
  static const auto* servers = new std::vector<std::wstring>{L"1.1.1.1", L"8.8.8.8"};
  return *servers;
}

std::shared_ptr<void> CurlSafeGlobalInit::Acquire() {
  // libcurl counts its initialisations itself: one per holder keeps it balanced with the clean-ups.
  static std::mutex lock;
  static std::weak_ptr<CurlInit> current;
  std::lock_guard<std::mutex> g(lock);
  if (auto held = current.lock()) return held;
  auto made = std::make_shared<CurlInit>();
  current = made;
  return made;
}

std::string GetFallbackDnsServers() {
  std::lock_guard<std::mutex> g(g_lock);
  return FallbackServers();
}

void SetFallbackDnsServers(const std::string& servers) {
  std::lock_guard<std::mutex> g(g_lock);
  FallbackServers() = servers;
}

}  // namespace plx::net
