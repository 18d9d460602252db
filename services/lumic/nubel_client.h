// The client of the suite's notification channel: a module registers a handler for the messages addressed
// to an entity on a numbered channel; the service is asked to send them as events on a path of this process
// ("app.nubel.messages.<channel>.<entity>"), whose JSON carries the message Base64-encoded. The registration
// lasts as long as the returned cookie. The engine library exports RegisterNubelNotificationHandler by name and
// by ordinal 4 (docs/formats/notification-channel.md).
//
// Registrations of one (entity, channel) are counted: each sends its register request, and the unregister
// request goes only with the release of the pair's last cookie, so that another handler of the pair still
// hears its messages.
//
// Threading: registration and release on the caller's thread, each waiting for its request's answer; the
// handler runs where the bus runs handlers without a queue; the pair counts are guarded by one mutex.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plx::nubel {

struct NotificationKey {
  std::uint8_t channel = 0;
  std::string entity;  // UTF-8
};

struct NubelNotification {
  std::uint8_t channel = 0;
  std::string entity;
  std::vector<std::uint8_t> payload;  // the decoded message
};

class INubelCookie {
 public:
  virtual ~INubelCookie() = default;
};

// The name under which the engine exports RegisterNubelNotificationHandler beside its ordinal 4: the decorated
// name of its declaration in the compiler's form of the 64-bit build.
inline constexpr const char* k_register_nubel_export_name =
    "?RegisterNubelNotificationHandler@nubel@plx@@YA?AV?$shared_ptr@VINubelCookie@nubel@plx@@@std@@"
    "AEBUNotificationKey@12@V?$function@$$A6AXUNubelNotification@nubel@plx@@@Z@4@@Z";
inline constexpr unsigned k_register_nubel_export_ordinal = 4;

// Raises plx::exceptions::error "failed to register nubel notification" when the service does not confirm the
// registration (no handler stays then).
std::shared_ptr<INubelCookie> RegisterNubelNotificationHandler(const NotificationKey& key,
                                                               std::function<void(NubelNotification)> handler);

namespace detail {
// RFC 4648 Base64 with padding; a text whose length is 0 or not a multiple of 4 gives nothing. Characters
// outside the alphabet are not checked.
std::vector<std::uint8_t> DecodeBase64(const std::string& text);
// The message of one event's JSON; nothing (and the error line) without "channel" or "entity". A member of
// the wrong kind raises the JSON library's conversion error.
std::optional<NubelNotification> ReadNubelMessage(const Json::Value& json);
}  // namespace detail

}  // namespace plx::nubel
