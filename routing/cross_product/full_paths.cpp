/*
 * Splits full paths into bracketed endpoint parameters and bus path, joins them again, and sends
 * requests where the target parameter says. send_generic_request parses first, then calls the bus
 * in this process or a sender function held in a process-wide atomic pointer. That pointer, and a
 * second one for events, start null and must be set before named targets or generic events can be
 * sent.
 */
#include "routing/cross_product/full_paths.h"

#include <atomic>
#include <cwctype>

#include "framework/strings/conversions.h"
#include "routing/client/client.h"

namespace plx::event_routing {

// For "[target=b;x]a.b" the parts are "target=b;x" and "a.b"; without a leading "[" the whole text
// is the path, and a later bracket means nothing. The outputs are written while full_path is still
// being read, so neither may be the same string as full_path.
void ParseFullPath(const std::string& full_path, std::string& endpoint_part, std::string& path) {
  endpoint_part.clear();
  path = full_path;
  if (full_path.empty() || full_path.front() != '[') return;
  const std::size_t close = full_path.find(']');
  if (close == std::string::npos) {
    throw exceptions::error(-1, "plx::event_routing::ParseFullPath: Invalid full path. Missing ']' character.");
  }
  path = full_path.substr(close + 1);
  endpoint_part = full_path.substr(1, close - 1);
}

std::vector<std::string> SplitEndpointParameters(const std::string& endpoint_part) {
  return SplitPathList(endpoint_part);
}

// Only the first "=" counts, so "a=b=c" gives key "a" and value "b=c"; "a" and "a=" both give an
// empty value.
void SplitEndpointParameter(const std::string& parameter, std::string& key, std::string& value) {
  const std::size_t equals = parameter.find('=');
  if (equals == std::string::npos) {
    key = parameter;
    value.clear();
    return;
  }
  key = parameter.substr(0, equals);
  value = parameter.substr(equals + 1);
}

void ParseTargetPath(const std::string& full_path, std::string& target, std::string& path) {
  std::string endpoint_part;
  ParseFullPath(full_path, endpoint_part, path);
  target.clear();
  for (const std::string& parameter : SplitEndpointParameters(endpoint_part)) {
    std::string key;
    std::string value;
    SplitEndpointParameter(parameter, key, value);
    if (key == "target") {
      target = value;
      return;
    }
  }
}

// The new parameter goes last. As ParseTargetPath stops at the first target, adding target c to
// "[target=b]p" gives "[target=b;target=c]p", which still goes to b.
std::string AddEndpointParameter(const std::string& full_path, const std::string& key, const std::string& value) {
  const std::string parameter = value.empty() ? key : key + "=" + value;
  std::string endpoint_part;
  std::string path;
  ParseFullPath(full_path, endpoint_part, path);
  endpoint_part = endpoint_part.empty() ? parameter : endpoint_part + ";" + parameter;
  return "[" + endpoint_part + "]" + path;
}

std::string MakeTargetPath(const std::string& target_value, const std::string& full_path) {
  if (target_value.empty()) return full_path;
  return AddEndpointParameter(full_path, "target", target_value);
}

}  // namespace plx::event_routing

namespace plx::binding {

namespace {

bool is_local_target(const std::string& target) {
  const std::wstring wide = strings::to_wide_utf8(target);
  constexpr std::wstring_view local = L"{local}";
  if (wide.size() != local.size()) return false;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Only the target's characters are lowered, so the literal has to stay in lower case; the size
    // check above keeps both indexes in range.
    if (std::towlower(static_cast<std::wint_t>(wide[i])) != static_cast<std::wint_t>(local[i])) return false;
  }
  return true;
}

std::atomic<named_target_sender> g_named_target_sender{nullptr};
std::atomic<generic_event_sender> g_generic_event_sender{nullptr};

}  // namespace

void SetNamedTargetSender(named_target_sender sender) { g_named_target_sender.store(sender); }

void SetGenericEventSender(generic_event_sender sender) { g_generic_event_sender.store(sender); }

void send_generic_event(const std::string& event_path, const std::wstring& text,
                        const event_routing::routing_parameters& parameters) {
  // Loaded once, so the null test and the call use the same pointer even if another thread swaps
  // it in between.
  const generic_event_sender sender = g_generic_event_sender.load();
  if (!sender) throw event_routing::rpc::primary_endpoint_not_initialized();
  sender(event_path, text, parameters);
}

bool send_generic_request(const std::string& full_path, const event_routing::const_data_ptr& input,
                          event_routing::data_ptr& output, event_routing::data_ptr& error,
                          const event_routing::routing_parameters& parameters) {
  std::string target;
  std::string path;
  event_routing::ParseTargetPath(full_path, target, path);
  if (target.empty()) return event_routing::SendRequest(path, input, output, error, parameters);
  if (is_local_target(target)) {
    // A copy, since the caller's map is const; a target_session the caller had set is replaced in
    // it.
    event_routing::routing_parameters local = parameters;
    local["target_session"] = {-3, {}};
    return event_routing::SendRequest(path, input, output, error, local);
  }
  const named_target_sender sender = g_named_target_sender.load();
  // Without a transport module there is no primary endpoint either.
  if (!sender) throw event_routing::rpc::primary_endpoint_not_initialized();
  return sender(target, path, input, output, error, parameters);
}

}  // namespace plx::binding
