// The registry tree of one kind of handler: one node per path node, each with the entries registered for
// exactly its path, the entries registered with a trailing "*" there (its subtree), and its children by name.
// Nodes are made by registration and never removed.
//
// Matching a message path walks the tree node by node: at each node passed it takes the subtree entries
// under the current key (0 at the root, one less per node), and at the end the exact entries under -n for a
// path of n nodes. Iterating the result in ascending key order gives the exact registrations first, then the
// deepest subtree registration, and the one on "*" alone last. Only matched entries are copied, each with a
// weak reference to its handler, so a pending dispatch keeps no unregistered handler alive.
//
// Registration cookies (`KeepRegistered`) unlink their entry under the registry lock held exclusively, then
// destroy it under the entry's own lock held exclusively, which waits for running calls of that handler,
// unless the destroying thread is inside one of them.
//
// Threading: the caller holds the registry lock: shared for Match and List, exclusively for Add.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log/front_end.h"
#include "framework/mi/implementations.h"
#include "framework/registrations/keep_registered.h"
#include "routing/interfaces.h"
#include "routing/registry/handler_call.h"
#include "routing/registry/paths.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing::impl {

template <class F, class A>
struct function_container_item {
  std::shared_ptr<F> handler;
  A additional{};
  std::string description;
  std::shared_ptr<handler_lock> lock;
};

// An entry as a dispatch sees it.
template <class F, class A>
struct matched_item {
  std::weak_ptr<F> handler;
  A additional{};
  std::string description;
  std::shared_ptr<handler_lock> lock;  // also identifies the registration
};

template <class F, class A>
class RoutingMapNode {
 public:
  using item = function_container_item<F, A>;
  using list = std::list<item>;
  using matched = matched_item<F, A>;
  // Ascending key: the level of an entry is -key.
  using match_result = std::map<int, std::vector<matched>>;
  struct position {
    list* owner = nullptr;
    typename list::iterator entry;
  };

  list exact;
  list subtree;
  std::map<std::string, std::shared_ptr<RoutingMapNode>, std::less<>> children;

  // Walks the path's nodes in place (no list of them is built: matching runs for every message).
  static void Match(const RoutingMapNode& root, std::string_view path, match_result& result) {
    const RoutingMapNode* node = &root;
    int key = 0;
    for (std::size_t start = 0;;) {
      const std::size_t end = path.find('.', start);
      const std::string_view name = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
      take(node->subtree, key, result);
      const auto child = node->children.find(name);
      if (child == node->children.end() || !child->second) return;
      node = child->second.get();
      --key;
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    take(node->exact, key, result);
  }

  static position Add(RoutingMapNode& root, const registration_path& path, item entry) {
    RoutingMapNode* node = &root;
    for (const std::string_view name : path.nodes) {
      auto child = node->children.find(name);
      if (child == node->children.end()) child = node->children.emplace(std::string(name), nullptr).first;
      if (!child->second) child->second = std::make_shared<RoutingMapNode>();
      node = child->second.get();
    }
    list& owner = path.subtree ? node->subtree : node->exact;
    owner.push_back(std::move(entry));
    return {&owner, std::prev(owner.end())};
  }

  // Depth first: exact entries, subtree entries (path ".*", "*" at the root), then children by name.
  static void List(const RoutingMapNode& node, const std::string& node_path, bool is_root, handler_list_t& out) {
    for (const item& entry : node.exact) out.emplace_back(node_path, entry.description);
    for (const item& entry : node.subtree) out.emplace_back(is_root ? "*" : node_path + ".*", entry.description);
    for (const auto& [name, child] : node.children) {
      if (child) List(*child, is_root ? name : node_path + "." + name, false, out);
    }
  }

 private:
  static void take(const list& entries, int key, match_result& result) {
    if (entries.empty()) return;
    std::vector<matched>& taken = result[key];
    for (const item& entry : entries) taken.push_back({entry.handler, entry.additional, entry.description, entry.lock});
  }
};

class KeepRegisteredWithDescr : public mi::Exportable<tasklib::keep_registered> {
 public:
  explicit KeepRegisteredWithDescr(std::string description) : description_(std::move(description)) {}
  unsigned InterfaceVersion() const override { return tasklib::keep_registered::interface_version; }
  // The registered path, ", " and the handler description.
  const std::string& Description() const noexcept { return description_; }

 protected:
  std::string description_;
};

void LogUnregistrationFailure(const std::exception& failure, const char* context) noexcept;

template <class Node>
class KeepRegistered final : public KeepRegisteredWithDescr {
 public:
  KeepRegistered(std::string description, std::shared_ptr<void> routing, threading::recursive_shared_mutex& registry_lock,
                 typename Node::position position, const char* context)
      : KeepRegisteredWithDescr(std::move(description)),
        routing_(std::move(routing)),
        owner_(position.owner),
        entry_(position.entry),
        registry_lock_(&registry_lock),
        context_(context) {}
  KeepRegistered(const KeepRegistered&) = delete;
  KeepRegistered& operator=(const KeepRegistered&) = delete;

  ~KeepRegistered() override {
    try {
      typename Node::list kept;
      {
        const threading::exclusive_lock_guard guard(*registry_lock_);
        kept.splice(kept.begin(), *owner_, entry_);
      }
      const std::shared_ptr<handler_lock> lock = kept.front().lock;
      if (handler_call::inside(lock.get())) {
        lock->unregistered = true;
        kept.clear();
      } else {
        const std::lock_guard<handler_lock> running(*lock);
        lock->unregistered = true;
        kept.clear();
      }
    } catch (const std::exception& failure) {
      LogUnregistrationFailure(failure, context_);
    }
  }

  const char* ImplementationTypeName() const noexcept override { return "plx::event_routing::impl::KeepRegistered"; }

 private:
  std::shared_ptr<void> routing_;  // the routing outlives all its cookies
  typename Node::list* owner_;
  typename Node::list::iterator entry_;
  threading::recursive_shared_mutex* registry_lock_;
  const char* context_;
};

// The common registration: checks the path, adds the entry at the end of its list, calls `on_added` while the
// registry lock is still held, and makes the cookie (description: path, ", " and the handler description).
template <class Node, class OnAdded>
cookie_ptr RegisterEntry(const std::shared_ptr<void>& routing, threading::recursive_shared_mutex& registry_lock,
                         Node& root, const std::string& path, typename Node::item entry, const char* context,
                         OnAdded on_added) {
  const threading::exclusive_lock_guard guard(registry_lock);
  const registration_path parsed = ParseRegistrationPath(path);
  std::string description = path + ", " + entry.description;
  entry.lock = std::make_shared<handler_lock>();
  const typename Node::position position = Node::Add(root, parsed, std::move(entry));
  auto cookie = std::make_shared<KeepRegistered<Node>>(std::move(description), routing, registry_lock, position, context);
  on_added();
  return cookie;
}

template <class Node>
cookie_ptr RegisterEntry(const std::shared_ptr<void>& routing, threading::recursive_shared_mutex& registry_lock,
                         Node& root, const std::string& path, typename Node::item entry, const char* context) {
  return RegisterEntry(routing, registry_lock, root, path, std::move(entry), context, [] {});
}

template <class Node>
handler_list_t ListEntries(threading::recursive_shared_mutex& registry_lock, const Node& root) {
  handler_list_t out;
  const threading::shared_lock_guard guard(registry_lock);
  Node::List(root, std::string(), true, out);
  return out;
}

// The log site of the bus's own source files.
inline log::LogSite site(const char* source, int line) { return log::LogSite("event_rout", source, line); }

}  // namespace plx::event_routing::impl
