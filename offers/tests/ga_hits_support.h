// The web-analytics hit tests' common ground: a setup data store of an installation, a compatibility checker
// with scripted issues, and a hit text parsed back into its ordered pairs.
//
// Threading: one test thread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "offers/local_storage.h"
#include "offers/product_manager.h"
#include "offers/products/product.h"
#include "services/compat/comp_checker.h"

namespace plx::mervik::testing {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of "k=v&k=v" in order, values still percent-encoded.
inline Pairs ParseHit(const std::string& text) {
  Pairs pairs;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    pairs.emplace_back(piece.substr(0, equals), equals == std::string::npos ? "" : piece.substr(equals + 1));
    start = end + 1;
  }
  return pairs;
}

inline std::vector<std::string> Keys(const Pairs& pairs) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : pairs) keys.push_back(key);
  return keys;
}

// The value of `key`; "<absent>" when the hit has none.
inline std::string Value(const Pairs& pairs, const std::string& key) {
  for (const auto& [k, v] : pairs) {
    if (k == key) return v;
  }
  return "<absent>";
}

class ScriptedChecker : public CompChecker {
 public:
  explicit ScriptedChecker(std::vector<CompIssue> issues) : issues_(std::move(issues)) {}
  int Start(std::int32_t) override { return 0; }
  void Wait() override {}
  void WaitUntilEnded() override {}
  void Terminate() override {}
  std::vector<CompIssue> GetIssues() const override { return issues_; }
  std::int32_t GetCheckType() const override { return 0; }
  std::int32_t GetMaxSeverity() const override { return 0; }

 private:
  std::vector<CompIssue> issues_;
};

inline constexpr std::uint32_t kVersion23_1_5 = (23u << 24) | (1u << 16) | 5u;

// A first installation of edition 1 with English, an online express installer, a cookie and a GUID.
inline LocalStorage InstallationStore() {
  LocalStorage store;
  store.install_type = 1;
  store.edition = 1;
  store.language = 1033;
  store.machine_id = L"00FF00FF";
  store.installation_guid = L"5d1c1a6e-0b7a-4c55-9f3e-1d2c3b4a5f60";
  store.cookie = L"a_b_c_d_e_f";
  store.latest_program_version = kVersion23_1_5;
  store.express_install = 1;
  store.online_installer = true;
  return store;
}

// Chrome (1) and Toolbar (3) as offer products, offered as given; `state` their offer results.
inline void AddOffers(LocalStorage& store, bool chrome, bool toolbar, std::int32_t chrome_state = -1,
                      std::int32_t toolbar_state = -1, bool try_offers = false) {
  store.offer_manager = std::make_shared<offering::ProductManager>();
  store.offer_manager->CreateProduct(1);
  store.offer_manager->CreateProduct(3);
  const auto c = store.offer_manager->GetProduct(1);
  const auto t = store.offer_manager->GetProduct(3);
  (try_offers ? c->try_offer : c->offered) = chrome;
  (try_offers ? t->try_offer : t->offered) = toolbar;
  c->state = chrome_state;
  t->state = toolbar_state;
}

}  // namespace plx::mervik::testing
