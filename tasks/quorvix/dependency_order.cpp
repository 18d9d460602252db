#include "tasks/quorvix/dependency_order.h"

#include <set>

namespace plx::quorvix::detail {

std::optional<std::vector<type_id>> dependency_order(const std::vector<type_id>& roots,
                                                     const std::function<const dependency_list*(type_id)>& listed) {
  std::vector<type_id> order;
  std::set<type_id> finished;
  std::set<type_id> on_path;  // a type met again while on the path closes a cycle
  std::function<bool(type_id, const dependency_list&)> visit = [&](type_id t, const dependency_list& list) {
    if (finished.count(t)) return true;
    if (!on_path.insert(t).second) return false;
    for (type_id next : list) {
      if (const dependency_list* next_list = listed(next)) {
        if (!visit(next, *next_list)) return false;
      }
    }
    on_path.erase(t);
    finished.insert(t);
    order.push_back(t);
    return true;
  };
  for (type_id root : roots) {
    const dependency_list* list = listed(root);
    if (list && !visit(root, *list)) return std::nullopt;
  }
  return order;
}

}  // namespace plx::quorvix::detail
