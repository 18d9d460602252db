// A c-ares channel on the machine, in neutral types, so that its user can wait with Winsock's select: the
// c-ares header brings the host's socket definitions, which stay in this wrapper's own source. Addresses are
// network-order bytes, families the Windows values (2, 23), statuses c-ares's own.
//
// Threading: a channel is used by one thread; completions run inside Process on that thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plx::downloader {

class AresChannel {
 public:
  // Completion of a lookup: the status and the addresses found (4 or 16 bytes each).
  using Completion = void (*)(void* context, int status, const std::vector<std::vector<std::uint8_t>>& addresses);

  struct Socket {
    std::uintptr_t socket;
    bool read;
    bool write;
  };

  static constexpr int kCancelled = 24;  // ARES_ECANCELLED
  static constexpr int kNoData = 1;      // ARES_ENODATA

  // ares_library_init for Win32 sockets / ares_library_cleanup; statuses.
  static int LibraryInit();
  static void LibraryCleanup();
  static const char* StatusText(int status);

  // A channel with the machine's configuration (its DNS servers, no search domains, DNS lookups only); the
  // status, and the channel on success.
  static int Create(std::unique_ptr<AresChannel>* channel);
  ~AresChannel();
  AresChannel(const AresChannel&) = delete;
  AresChannel& operator=(const AresChannel&) = delete;

  // Servers in order, each as 4 or 16 bytes (port 53).
  int SetServers(const std::vector<std::vector<std::uint8_t>>& servers);
  void GetHostByName(const std::string& host, int socket_family, Completion completion, void* context);
  // The sockets to wait on; empty when no query is outstanding.
  std::vector<Socket> Sockets();
  // The shorter of the channel's next timeout and `cap_us` microseconds.
  long long TimeoutUs(long long cap_us);
  void Process(const std::vector<std::uintptr_t>& readable, const std::vector<std::uintptr_t>& writable);
  // Ends every outstanding query with kCancelled.
  void Cancel();

 private:
  AresChannel() = default;
  void* channel_ = nullptr;
};

}  // namespace plx::downloader
