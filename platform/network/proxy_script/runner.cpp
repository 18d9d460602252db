// The proxy script runner: a process of its own that evaluates one proxy configuration script, so that a script
// that never ends or grows without bound is stopped by ending the process. It reads the script, the URL and the
// host from its input, asks its parent over its output for every name it must resolve, and answers the result
// of FindProxyForURL. Its CPU time and the script's heap are bounded; the script sees only the standard
// functions (no files, no processes, no network but name resolution through the parent).
//
// Protocol, each field as its decimal length, a line feed and its bytes: in: script, URL, host and the clock
// (milliseconds since 1970 UTC, a blank, and how many milliseconds local time is ahead); out: "D" and a
// name to resolve (the parent answers one field: an IPv4 address, or empty), then "R" and the result or "E" and
// an error text.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <duktape.h>

#include "platform/network/proxy_script/prelude.h"

namespace {

constexpr std::size_t k_heap_limit = 64u << 20;
constexpr rlim_t k_cpu_seconds = 2;

bool read_field(std::string* out) {
  std::size_t length = 0;
  if (std::scanf("%zu", &length) != 1 || std::getchar() != '\n' || length > (16u << 20)) return false;
  out->resize(length);
  return length == 0 || std::fread(out->data(), 1, length, stdin) == length;
}

void write_field(char tag, const std::string& text) {
  std::printf("%c%zu\n", tag, text.size());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The script's heap, with its size in front of every block, bounded as a whole.
std::size_t g_heap_used = 0;

void* heap_alloc(void*, duk_size_t size) {
  if (size == 0) return nullptr;
  if (size > k_heap_limit - g_heap_used) return nullptr;
  auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::size_t)));
  if (!block) return nullptr;
  *block = size;
  g_heap_used += size;
  return block + 1;
}

void heap_free(void*, void* pointer) {
  if (!pointer) return;
  auto* block = static_cast<std::size_t*>(pointer) - 1;
  g_heap_used -= *block;
  std::free(block);
}

void* heap_realloc(void* user, void* pointer, duk_size_t size) {
  if (!pointer) return heap_alloc(user, size);
  if (size == 0) {
    heap_free(user, pointer);
    return nullptr;
  }
  auto* block = static_cast<std::size_t*>(pointer) - 1;
  const std::size_t old = *block;
  if (size > old && size - old > k_heap_limit - g_heap_used) return nullptr;
  auto* grown = static_cast<std::size_t*>(std::realloc(block, size + sizeof(std::size_t)));
  if (!grown) return nullptr;
  g_heap_used = g_heap_used - old + size;
  *grown = size;
  return grown + 1;
}

void fatal(void*, const char* message) {
  write_field('E', message ? message : "fatal");
  std::_Exit(3);
}

duk_ret_t dns_resolve(duk_context* ctx) {
  const std::string host = duk_safe_to_string(ctx, 0);
  write_field('D', host);
  std::string address;
  if (!read_field(&address)) std::_Exit(4);
  if (address.empty()) {
    duk_push_null(ctx);
  } else {
    duk_push_lstring(ctx, address.data(), address.size());
  }
  return 1;
}

// The clock field: two decimal integers separated by one blank, nothing else.
bool parse_clock(const std::string& text, double* utc_ms, double* offset_ms) {
  char* end = nullptr;
  const long long utc = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != ' ') return false;
  const char* rest = end + 1;
  const long long offset = std::strtoll(rest, &end, 10);
  if (end == rest || *end != '\0') return false;
  *utc_ms = static_cast<double>(utc);
  *offset_ms = static_cast<double>(offset);
  return true;
}

duk_ret_t my_ip_address(duk_context* ctx) {
  duk_push_string(ctx, "127.0.0.1");
  return 1;
}

}  // namespace

int main() {
  const rlimit cpu{k_cpu_seconds, k_cpu_seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  std::string script, url, host, clock_text;
  double utc_ms = 0, offset_ms = 0;
  if (!read_field(&script) || !read_field(&url) || !read_field(&host) || !read_field(&clock_text) ||
      !parse_clock(clock_text, &utc_ms, &offset_ms))
    return 2;
  duk_context* ctx = duk_create_heap(heap_alloc, heap_realloc, heap_free, nullptr, fatal);
  if (!ctx) {
    write_field('E', "no heap");
    return 3;
  }
  duk_push_c_function(ctx, dns_resolve, 1);
  duk_put_global_string(ctx, "dnsResolve");
  duk_push_c_function(ctx, my_ip_address, 0);
  duk_put_global_string(ctx, "myIpAddress");
  // The prelude's date and time functions read the parent's clock, not this host's.
  duk_push_number(ctx, utc_ms);
  duk_put_global_string(ctx, "clock_utc_ms_");
  duk_push_number(ctx, offset_ms);
  duk_put_global_string(ctx, "clock_offset_ms_");
  if (duk_peval_string(ctx, plx::platform::proxy_script::k_prelude) != 0) {
    write_field('E', duk_safe_to_string(ctx, -1));
    return 3;
  }
  duk_pop(ctx);
  if (duk_peval_lstring(ctx, script.data(), script.size()) != 0) {
    write_field('E', duk_safe_to_string(ctx, -1));
    return 3;
  }
  duk_pop(ctx);
  if (!duk_get_global_string(ctx, "FindProxyForURL") || !duk_is_function(ctx, -1)) {
    write_field('E', "FindProxyForURL is not defined");
    return 3;
  }
  duk_push_lstring(ctx, url.data(), url.size());
  duk_push_lstring(ctx, host.data(), host.size());
  if (duk_pcall(ctx, 2) != DUK_EXEC_SUCCESS) {
    write_field('E', duk_safe_to_string(ctx, -1));
    return 3;
  }
  if (!duk_is_string(ctx, -1)) {
    write_field('E', "FindProxyForURL gave no text");
    return 3;
  }
  write_field('R', duk_get_string(ctx, -1));
  duk_destroy_heap(ctx);
  return 0;
}
