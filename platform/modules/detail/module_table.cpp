#include "platform/modules/detail/module_table.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

#include "platform/files/detail/paths.h"
#include "platform/base/errors.h"
#include "platform/base/wide.h"

namespace plx::platform::detail {

namespace {

struct data_module {
  std::shared_ptr<const resource_image> image;
  std::filesystem::path host;
  int refs = 1;
};

struct tables {
  std::mutex mutex;
  std::map<ULONG_PTR, std::unique_ptr<data_module>> data_modules;  // by record address
  struct cached {
    std::string host;
    std::shared_ptr<const resource_image> image;
  };
  std::map<void*, cached> resources;  // by link map
};

tables& state() {
  static auto* t = new tables;  // outlives the static destructors of modules that unload late
  return *t;
}

struct link_snapshot {
  void* handle;
  std::string name;
};

// Copies the link-map chain inside dl_iterate_phdr, which holds the loader's lock against loads and unloads.
std::vector<link_snapshot> snapshot_links() {
  std::vector<link_snapshot> out;
  auto* first = reinterpret_cast<link_map*>(main_module());
  struct context {
    link_map* first;
    std::vector<link_snapshot>* out;
  } ctx{first, &out};
  ::dl_iterate_phdr(
      [](dl_phdr_info*, size_t, void* data) -> int {
        auto* c = static_cast<context*>(data);
        for (link_map* m = c->first; m; m = m->l_next) c->out->push_back({m, m->l_name ? m->l_name : ""});
        return 1;
      },
      &ctx);
  return out;
}

std::filesystem::path self_exe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path{} : p;
}

}  // namespace

HMODULE main_module() {
  static HMODULE main = [] {
    void* handle = ::dlopen(nullptr, RTLD_NOW);
    link_map* map = nullptr;
    if (handle && ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) return reinterpret_cast<HMODULE>(map);
    return static_cast<HMODULE>(handle);
  }();
  return main;
}

std::wstring windows_name_of_host(const std::filesystem::path& host) {
  std::wstring w = host_to_windows(host);
  if (!w.empty()) return w;
  w = L"Z:" + from_utf8(host.string());
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

std::wstring process_image_path() {
  if (const char* image = std::getenv("DORAD_IMAGE_PATH"); image && *image) return from_utf8(image);
  return windows_name_of_host(self_exe());
}

namespace {

// Resolves the files of one link: only here are the file system and the machine's paths consulted.
loaded_module describe(const link_snapshot& link) {
  loaded_module m;
  m.handle = link.handle;
  if (link.handle == main_module()) {
    m.host = self_exe();
    m.windows_path = process_image_path();
  } else {
    m.host = link.name;
    m.windows_path = windows_name_of_host(m.host);
  }
  return m;
}

link_map* link_of_address(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return nullptr;
  return map;
}

// The shared library of the program's own code that the test configuration links every program against (it
// exports the marker "plx_program_part"); nullptr when the program has none. It is a dependency of the
// program, loaded before any code runs, and never unloaded.
link_map* program_part() {
  static link_map* const part = [] {
    const void* marker = ::dlsym(RTLD_DEFAULT, "plx_program_part");
    return marker ? link_of_address(marker) : nullptr;
  }();
  return part;
}

// The vdso and other nameless maps are no modules.
bool is_module(const link_snapshot& link) {
  return link.handle == main_module() || (!link.name.empty() && link.name[0] == '/');
}

// The link of the module a handle names (nullptr = the main program).
std::optional<link_snapshot> link_of(HMODULE module) {
  void* wanted = module ? static_cast<void*>(module) : main_module();
  for (auto& link : snapshot_links()) {
    if (link.handle == wanted && is_module(link)) return std::move(link);
  }
  return std::nullopt;
}

}  // namespace

std::vector<loaded_module> loaded_modules() {
  std::vector<loaded_module> out;
  for (const auto& link : snapshot_links()) {
    if (is_module(link)) out.push_back(describe(link));
  }
  return out;
}

bool find_loaded(HMODULE module, loaded_module& out) {
  const std::optional<link_snapshot> link = link_of(module);
  if (!link) return false;
  out = describe(*link);
  return true;
}

bool is_loaded(HMODULE module) { return link_of(module).has_value(); }

void* file_of_address(const void* address) { return link_of_address(address); }

void* module_of_address(const void* address) {
  link_map* map = link_of_address(address);
  if (!map) return nullptr;
  // Code of the program part is the program's, as it is when the program links it statically.
  if (map == program_part()) return main_module();
  return map;
}

HMODULE add_data_module(std::shared_ptr<const resource_image> image, std::filesystem::path host, int tag) {
  auto record = std::make_unique<data_module>();
  record->image = std::move(image);
  record->host = std::move(host);
  const auto key = reinterpret_cast<ULONG_PTR>(record.get());
  auto& t = state();
  std::lock_guard lock(t.mutex);
  t.data_modules.emplace(key, std::move(record));
  return reinterpret_cast<HMODULE>(key | static_cast<ULONG_PTR>(tag));
}

bool is_data_module(HMODULE module) {
  const auto v = reinterpret_cast<ULONG_PTR>(module);
  if ((v & 3) == 0) return false;
  auto& t = state();
  std::lock_guard lock(t.mutex);
  return t.data_modules.count(v & ~ULONG_PTR{3}) != 0;
}

bool release_data_module(HMODULE module) {
  const auto v = reinterpret_cast<ULONG_PTR>(module);
  auto& t = state();
  std::lock_guard lock(t.mutex);
  const auto it = t.data_modules.find(v & ~ULONG_PTR{3});
  if ((v & 3) == 0 || it == t.data_modules.end()) return false;
  if (--it->second->refs == 0) t.data_modules.erase(it);
  return true;
}

DWORD module_resources(HMODULE module, std::shared_ptr<const resource_image>& out) {
  auto& t = state();
  const auto v = reinterpret_cast<ULONG_PTR>(module);
  if (v & 3) {
    std::lock_guard lock(t.mutex);
    const auto it = t.data_modules.find(v & ~ULONG_PTR{3});
    if (it == t.data_modules.end()) return ERROR_MOD_NOT_FOUND;
    out = it->second->image;
    return ERROR_SUCCESS;
  }
  loaded_module m;
  if (!find_loaded(module, m)) return ERROR_MOD_NOT_FOUND;
  {
    std::lock_guard lock(t.mutex);
    const auto it = t.resources.find(m.handle);
    if (it != t.resources.end() && it->second.host == m.host.string()) {
      out = it->second.image;
      return ERROR_SUCCESS;
    }
  }
  std::shared_ptr<const resource_image> image;
  if (const DWORD e = load_resource_image(m.host, image); e != ERROR_SUCCESS) return e;
  std::lock_guard lock(t.mutex);
  // Another thread may have read it meanwhile; keep the first so that earlier pointers stay valid.
  auto [it, inserted] = t.resources.try_emplace(m.handle, tables::cached{m.host.string(), image});
  if (!inserted && it->second.host != m.host.string()) it->second = {m.host.string(), image};
  out = it->second.image;
  return ERROR_SUCCESS;
}

void forget_module_resources(void* handle) {
  auto& t = state();
  std::lock_guard lock(t.mutex);
  t.resources.erase(handle);
}

}  // namespace plx::platform::detail
