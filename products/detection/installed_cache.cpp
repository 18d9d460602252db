// The process-wide cache of detection answers and the factory.
#include <limits>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/machine/time/time.h"
#include "products/detection/product_installed.h"

namespace plx::framework::product_installed {

namespace {

struct entry {
  bool answer;
  std::int64_t computed_at;  // system time, 100-ns units
};

// Built when the module loads and kept until it unloads; shared by every cached object of the process.
struct answer_cache {
  // Held for the whole of a lookup and the query a miss runs. std::mutex is not recursive, so a
  // query must not come back into the cache; `query` is a plain `installed` and does not.
  std::mutex lock;
  installed query;
  std::map<std::pair<Brand, external_product>, entry> external;
  std::map<std::tuple<Brand, Product, std::uint32_t>, entry> products;
};

answer_cache& cache() {
  // Allocated once and not deleted, so no destructor runs at exit and a late caller still finds a
  // live mutex and maps.
  static answer_cache* the_cache = new answer_cache;
  return *the_cache;
}
[[maybe_unused]] const answer_cache& cache_at_load = cache();

// The validity in 100-ns units; a validity too large to count in them lasts for good.
std::int64_t validity_ticks(std::int64_t validity_ms) {
  constexpr std::int64_t ticks_per_ms = 10000;
  // The limit is 922337203685477 ms. Testing before multiplying avoids signed overflow, which is
  // undefined; 60000 ms passes and gives 600000000 ticks.
  if (validity_ms > std::numeric_limits<std::int64_t>::max() / ticks_per_ms) return std::numeric_limits<std::int64_t>::max();
  if (validity_ms < std::numeric_limits<std::int64_t>::min() / ticks_per_ms) return std::numeric_limits<std::int64_t>::min();
  return validity_ms * ticks_per_ms;
}

template <class Map, class Key, class Query>
bool cached(Map& map, const Key& key, std::int64_t validity_ms, const wall_clock& clock, Query query) {
  answer_cache& c = cache();
  const std::lock_guard<std::mutex> guard(c.lock);
  const auto found = map.find(key);
  // The validity is the asking object's and is not stored with the entry, so one entry can be
  // fresh for one object and stale for another. An age equal to the validity already counts as
  // stale.
  if (found != map.end() && clock() - found->second.computed_at < validity_ticks(validity_ms)) {
    return found->second.answer;
  }
  const bool answer = query(c.query);
  // Reached only when the query returned: a throwing query stores nothing, and the guard frees the
  // lock while unwinding. The clock is read again here, so time spent in the query does not age
  // the answer.
  map[key] = entry{answer, clock()};
  return answer;
}

}  // namespace

std::int64_t system_time_now() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return std::int64_t((std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

installed_with_cache::installed_with_cache(std::int64_t validity_ms, wall_clock clock)
    : validity_ms_(validity_ms), clock_(std::move(clock)) {}

bool installed_with_cache::is_installed(Brand brand, Product product, std::uint32_t flags) {
  // The raw flags are part of the key, so the same product asked with 2 and with 255 has two
  // separate entries.
  return cached(cache().products, std::make_tuple(brand, product, flags), validity_ms_, clock_,
                [&](const installed& query) { return query.is_installed(brand, product, flags); });
}

bool installed_with_cache::is_external_installed(Brand brand, external_product product) {
  return cached(cache().external, std::make_pair(brand, product), validity_ms_, clock_,
                [&](const installed& query) { return query.is_external_installed(brand, product); });
}

void installed_with_cache::clear_cache() {
  answer_cache& c = cache();
  const std::lock_guard<std::mutex> guard(c.lock);
  c.external.clear();
  c.products.clear();
}

std::unique_ptr<installed_intf> factory::create_installed() const { return std::make_unique<installed>(); }

std::unique_ptr<installed_with_cache_intf> factory::create_installed_with_cache(std::int64_t validity_ms) const {
  return std::make_unique<installed_with_cache>(validity_ms);
}

}  // namespace plx::framework::product_installed
