// The watch thread's nodes: one per key of the tree, held as a flat list in depth-first order, each watching
// only its own key. Signals are turned into observer calls here, and nodes follow keys that are created,
// deleted, or deleted and created again.
#include <algorithm>
#include <exception>
#include <utility>

#include "base/diagnostics/reports.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "system/registry/change_watcher.h"
#include "system/registry/change_watcher_slot.h"

namespace plx::registry {
namespace {

constexpr const char* k_component = "registry";
constexpr const char* k_source = "4E81B0D7";

std::wstring child_path(const std::wstring& parent, const std::wstring& name) {
  if (parent.empty()) return name;
  if (parent.back() == L'\\' || (!name.empty() && name.front() == L'\\')) return parent + name;
  return parent + L'\\' + name;
}

bool begins_with(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

key_path registry_change_watcher::node_key(const std::wstring& path) const {
  key_path result = root_;
  if (!path.empty()) result.path = root_.path + L'\\' + path;
  return result;
}

bool registry_change_watcher::has_node(const std::wstring& path) const {
  return std::any_of(nodes_->begin(), nodes_->end(), [&](const watch_node& node) { return node.path == path; });
}

bool registry_change_watcher::has_root_node() const { return has_node(std::wstring()); }

void registry_change_watcher::clear_nodes() {
  if (nodes_) nodes_->clear();
}

registry_change_watcher::watch_node registry_change_watcher::make_node(HKEY root_handle, const std::wstring& path) {
  const auto signalled = [this](std::uint64_t slot_id) { on_wait_signalled(slot_id); };
  watch_node node;
  node.path = path;
  node.names = std::make_unique<notification_slot>(root_handle, path, signalled);
  node.values = std::make_unique<notification_slot>(root_handle, path, signalled);
  return node;
}

void registry_change_watcher::add_node(const std::wstring& path, bool initial) {
  log::WriteFormatted(log::level::debug, log::LogSite(k_component, k_source, __LINE__),
                      L"Adding registry key node '{}' and its children to watcher", path);
  {
    const notify_key opened = open_key_path(root_);
    register_node(opened.get(), path);
  }
  // The tree is read once its nodes are armed, so that a change made while it is read still signals.
  if (path.empty()) observer_.load_root(open_key_path(root_), !initial);
}

void registry_change_watcher::register_node(HKEY root_handle, const std::wstring& path) {
  node_list& nodes = *nodes_;
  nodes.push_back(make_node(root_handle, path));
  watch_node& node = nodes.back();
  node.names->arm(REG_NOTIFY_CHANGE_NAME);
  node.values->arm(REG_NOTIFY_CHANGE_LAST_SET);
  const std::vector<std::wstring> children = key_vessel(node.names->key().get(), false).enum_subkeys();
  for (const std::wstring& name : children) register_node(root_handle, child_path(path, name));
}

bool registry_change_watcher::process_change_event(std::size_t node_index, std::uint64_t slot_id) {
  bool found = false;
  try {
    const watch_node& node = (*nodes_)[node_index];
    found = key_vessel(node_key(node.path)).exists();
    if (!found) {
      remove_node(node_index);
    } else if (node.names->id() == slot_id) {
      on_subkeys_changed(node_index);
    } else if (node.values->id() == slot_id) {
      on_values_changed(node_index);
    } else {
      log::WriteFormatted(log::level::error, log::LogSite(k_component, k_source, __LINE__),
                          L"processing unknown signal for node {}", node_key(node.path).path);
    }
    return true;
  } catch (const exceptions::key_not_exists&) {
    return false;
  } catch (const exceptions::deleted_key&) {
    return found && restore_node(node_index);
  } catch (const std::exception& e) {
    constexpr const char* message = "Unexpected exception during registry_change_watcher::processChangeEvent";
    log::Error(log::LogSite(k_component, k_source, __LINE__), e, message);
    plx::exceptions::dump::raise_report(message, &e, plx::exceptions::dump::kind::standard);
    return false;
  }
}

void registry_change_watcher::on_subkeys_changed(std::size_t node_index) {
  (*nodes_)[node_index].names->arm(REG_NOTIFY_CHANGE_NAME);
  const std::wstring path = (*nodes_)[node_index].path;
  const std::vector<std::wstring> children = key_vessel((*nodes_)[node_index].names->key().get(), false).enum_subkeys();
  for (const std::wstring& name : children) {
    const std::wstring child = child_path(path, name);
    if (has_node(child)) continue;
    const std::size_t added = nodes_->size();
    add_node(child, false);
    observer_.key_added(child, (*nodes_)[added].names->key());
  }
}

void registry_change_watcher::on_values_changed(std::size_t node_index) {
  watch_node& node = (*nodes_)[node_index];
  node.values->arm(REG_NOTIFY_CHANGE_LAST_SET);
  try {
    observer_.values_changed(node.path, node.values->key());
  } catch (const plx::exceptions::error&) {
    log::WriteFormatted(log::level::warning, log::LogSite(k_component, k_source, __LINE__),
                        L"Exception during on_value_changed(), for node {}", node.path);
    throw;
  }
}

void registry_change_watcher::remove_node(std::size_t node_index) {
  node_list& nodes = *nodes_;
  const std::wstring path = nodes[node_index].path;
  const std::wstring prefix = path + L'\\';
  log::WriteFormatted(log::level::debug, log::LogSite(k_component, k_source, __LINE__),
                      L"Removing registry key node '{}' and its children from watcher", prefix);
  observer_.key_removed(path);
  nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(node_index));
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                             [&](const watch_node& node) { return begins_with(node.path, prefix); }),
              nodes.end());
}

bool registry_change_watcher::restore_node(std::size_t node_index) {
  try {
    watch_node& node = (*nodes_)[node_index];
    if (key_vessel(node.names->key().get(), false).exists()) return false;
    if (!key_vessel(node_key(node.path)).exists()) return false;
    {
      const notify_key root = open_key_path(root_);
      // Armed by the two calls below, which arm the slots they handle before reading.
      node = make_node(root.get(), node.path);
    }
    on_subkeys_changed(node_index);
    on_values_changed(node_index);
    return true;
  } catch (const plx::exceptions::error&) {
    log::Warning(log::LogSite(k_component, k_source, __LINE__), "Exception while restoring deleted registry node handle.");
    return false;
  }
}

}  // namespace plx::registry
