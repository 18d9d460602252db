// Bus paths: dotted texts whose nodes are split at every "." (empty nodes kept), the registration-path rule
// (a star only as the whole last node), and ";" path lists.
//
// Threading: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plx::event_routing {

// The text split at every ";", empty pieces dropped.
std::vector<std::string> SplitPathList(const std::string& text);

namespace impl {

// The nodes of a path: a..b gives three, the empty path one empty node.
std::vector<std::string_view> SplitPathNodes(std::string_view path);

struct registration_path {
  std::vector<std::string_view> nodes;  // without the trailing "*" of a subtree registration
  bool subtree = false;
};

// error "Wildcards are not supported except '*' as a last subnode." for any other star.
registration_path ParseRegistrationPath(std::string_view path);

}  // namespace impl
}  // namespace plx::event_routing
