// The run-time network API loader: one process-wide object that loads "Ws2_32.dll", "Iphlpapi.dll" and
// "Dnsapi.dll" when first needed and keeps them loaded while any user holds it through an `api_scope`. The
// Windows Sockets and IP Helper parts follow the count of acquired scopes, the DNS part its own count. A part
// that cannot be loaded, or lacks a required entry point, stays unloaded so that the next user tries again.
//
// Threading: each part and the overall count have their own lock, so scopes are acquired and released on any
// thread. Entry points are read without a lock by holders of an acquired scope; they do not change while any
// scope holds the loader.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace ip {

namespace detail {

// One library and its entry points, looked up by name when the part loads.
struct api_part {
  struct entry {
    const char* name;
    bool required;
  };
  api_part(const wchar_t* file, std::vector<entry> entries);

  // 0 or the Windows error of the failing step; the use count goes up only on success.
  DWORD load();
  // True when this call freed the library.
  bool unload();
  // The entry point, null when absent or the part is not loaded.
  FARPROC get(const char* name) const;
  // Puts `address` in the place of the entry `name` (a stand-in for an absent one).
  void set(const char* name, FARPROC address);
  template <class F>
  F get_as(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(get(name)));
  }
  bool loaded() const { return module != nullptr; }
  int use_count() const { return uses; }

  std::mutex lock;
  const wchar_t* file;
  std::vector<entry> entries;
  std::vector<FARPROC> addresses;
  HMODULE module = nullptr;
  int uses = 0;
};

class helper {
 public:
  helper();
  ~helper();
  helper(const helper&) = delete;
  helper& operator=(const helper&) = delete;

  // The process-wide loader.
  static std::shared_ptr<helper> instance();

  // The overall count of acquired scopes and the loading of the Windows Sockets and IP Helper parts.
  DWORD add_user();
  DWORD remove_user();
  DWORD load_dns();
  DWORD unload_dns();

  api_part& ip_helper() { return iphlpapi_; }
  api_part& dns() { return dnsapi_; }
  api_part& sockets() { return ws2_32_; }

 private:
  DWORD load_sockets();
  DWORD unload_sockets();

  api_part iphlpapi_;
  api_part dnsapi_;
  api_part ws2_32_;
  std::mutex overall_lock_;
  int users_ = 0;
};

}  // namespace detail

// A user's hold on the loader; the destructor gives back what it still holds.
class api_scope {
 public:
  api_scope() = default;
  ~api_scope();
  api_scope(const api_scope&) = delete;
  api_scope& operator=(const api_scope&) = delete;

  // 0, or the Windows error of the Windows Sockets part (first) or the IP Helper part.
  DWORD acquire();
  DWORD release();
  // The scope must be acquired; loads the DNS part on first use.
  DWORD acquire_dns();
  // Gives back the DNS part, then the scope itself.
  DWORD release_dns();

  bool acquired() const { return acquired_; }
  detail::helper* loader() const { return loader_; }

 private:
  bool acquired_ = false;
  bool dns_ = false;
  detail::helper* loader_ = nullptr;
  std::shared_ptr<detail::helper> keep_;
};

}  // namespace ip
