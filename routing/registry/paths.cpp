#include "routing/registry/paths.h"

#include "framework/exceptions/exceptions.h"

namespace plx::event_routing {

std::vector<std::string> SplitPathList(const std::string& text) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    if (end > start) paths.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return paths;
}

namespace impl {

std::vector<std::string_view> SplitPathNodes(std::string_view path) {
  std::vector<std::string_view> nodes;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('.', start);
    if (end == std::string_view::npos) {
      nodes.push_back(path.substr(start));
      return nodes;
    }
    nodes.push_back(path.substr(start, end - start));
    start = end + 1;
  }
}

registration_path ParseRegistrationPath(std::string_view path) {
  registration_path parsed{SplitPathNodes(path), false};
  if (parsed.nodes.back() == "*") {
    parsed.nodes.pop_back();
    parsed.subtree = true;
  }
  const std::size_t star = path.find('*');
  if (star != std::string_view::npos && (!parsed.subtree || star + 1 != path.size())) {
    throw exceptions::error(-1, "Wildcards are not supported except '*' as a last subnode.");
  }
  return parsed;
}

}  // namespace impl
}  // namespace plx::event_routing
