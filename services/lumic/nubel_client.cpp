#include "services/lumic/nubel_client.h"

#include <fmt/format.h>

#include <map>
#include <mutex>
#include <utility>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_adapters.h"
#include "routing/client/client.h"

namespace plx::nubel {

namespace {

log::LogSite site(int line) { return log::LogSite("nubel_client", "2B8E51C7", line); }

using pair_key = std::pair<std::string, std::uint8_t>;

// The live registrations of each pair; held while a register or unregister request is on its way, so that
// the service hears them in the order the counts change.
std::mutex& PairsLock() {
  static std::mutex lock;
  return lock;
}
std::map<pair_key, std::size_t>& Pairs() {
  static std::map<pair_key, std::size_t> pairs;
  return pairs;
}

class NubelHelperCookie final : public INubelCookie {
 public:
  NubelHelperCookie(std::uint8_t channel, std::string entity, event_routing::cookie_ptr registration)
      : channel_(channel), entity_(std::move(entity)), registration_(std::move(registration)) {}

  ~NubelHelperCookie() override {
    {
      const std::lock_guard<std::mutex> guard(PairsLock());
      const auto found = Pairs().find({entity_, channel_});
      if (found != Pairs().end() && --found->second == 0) {
        Pairs().erase(found);
        Unregister();
      }
    }
    // Messages that arrive until here still reach the handler.
    registration_.reset();
  }

 private:
  void Unregister() const {
    Json::Value input(Json::objectValue);
    input["entity"] = entity_;
    input["channel"] = channel_;
    Json::Value output;
    Json::Value error;
    try {
      event_routing::SendJsonRequest("app.nubel.unregister", input, output, error, {});
    } catch (const std::exception&) {
      // Any failure, not only the framework's: it is raised in a destructor.
      log::Error(site(__LINE__), "Nubel UnRegister Failed key: {}, channel: {}", entity_, channel_);
    }
  }

  std::uint8_t channel_;
  std::string entity_;
  event_routing::cookie_ptr registration_;
};

}  // namespace

namespace detail {

std::vector<std::uint8_t> DecodeBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return {};
  const auto value = [](char c) -> std::uint32_t {
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;  // padding, and characters outside the alphabet
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::uint32_t group = value(text[i]) << 18 | value(text[i + 1]) << 12 | value(text[i + 2]) << 6 |
                                value(text[i + 3]);
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (text[i + 2] != '=') bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (text[i + 2] != '=' && text[i + 3] != '=') bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

std::optional<NubelNotification> ReadNubelMessage(const Json::Value& json) {
  if (!json.isObject() || !json.isMember("channel") || !json.isMember("entity")) {
    log::Error(site(__LINE__), "channel/entity missing while processing handler");
    return std::nullopt;
  }
  NubelNotification message;
  message.channel = static_cast<std::uint8_t>(json["channel"].asInt64() & 0xFF);
  message.entity = json["entity"].asString();
  log::Info(site(__LINE__), "notifying handler: entity: {} channel: {}", message.entity, message.channel);
  if (json.isMember("payload")) message.payload = DecodeBase64(json["payload"].asString());
  return message;
}

}  // namespace detail

std::shared_ptr<INubelCookie> RegisterNubelNotificationHandler(const NotificationKey& key,
                                                               std::function<void(NubelNotification)> handler) {
  const std::string path = fmt::format("app.nubel.messages.{}.{}", key.channel, key.entity);
  log::Info(site(__LINE__), "inside register handler -> {}", path);
  event_routing::cookie_ptr registration = event_routing::GetEventRouting()->RegisterEventHandler(
      nullptr, path, nullptr,
      [handler = std::move(handler)](const std::string&, const event_routing::const_data_ptr& data,
                                     const event_routing::routing_parameters& parameters) {
        Json::Value buffer;
        const Json::Value* json = serialization::ToJsonValue(data, buffer, parameters);
        if (!json) return;
        if (std::optional<NubelNotification> message = detail::ReadNubelMessage(*json)) handler(std::move(*message));
      },
      "nubel_notification_handler");

  Json::Value input(Json::objectValue);
  input["request_path"] = path;
  input["entity"] = key.entity;
  input["channel"] = key.channel;
  const std::lock_guard<std::mutex> guard(PairsLock());
  Json::Value answer;
  Json::Value error;
  try {
    event_routing::SendJsonRequest("app.nubel.register", input, answer, error, {});
  } catch (const exceptions::detail::base& e) {
    log::Error(site(__LINE__), "failed to send NUBEL_REGISTER request -> {}", e.what());
    answer = Json::Value();
  }
  if (!answer.isObject() || !answer["status"].isBool() || !answer["status"].asBool()) {
    throw exceptions::error("failed to register nubel notification");  // `registration` goes on the way out
  }
  ++Pairs()[{key.entity, key.channel}];
  return std::make_shared<NubelHelperCookie>(key.channel, key.entity, std::move(registration));
}

}  // namespace plx::nubel
