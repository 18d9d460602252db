// The deployment values of the web-analytics senders: the analytics host of the consumer's "collect" and its
// default tracking id, the measurement-protocol service's base address, the
// brand groups with their pages and edition names, and the measurement properties, whose ids and API secrets
// the release supplies in config.def ("pxdef://config/Analytics.Ga4/...", docs/formats/config-def.md).
//
// Threading: any thread; the property is read through the process's settings module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plx::webanalytics {

inline constexpr char kAnalyticsHost[] = "analytics.dorad.test";
// The consumer's tracking id when neither a filter nor a translator gives one.
inline constexpr char kDefaultTrackingId[] = "UA-1000001-1";
inline constexpr char kGa4BaseAddress[] = "https://ga4.dorad.test";

enum class BrandGroup { none, primary, secondary };

// Primary: 1, 2, 3, 12, 14 and 18 to 22; secondary: 15, 16 and 17.
BrandGroup GetBrandGroup(std::int32_t code);
// "https://<brand's host>/installation-complete"; empty for no group.
std::string GetGroupPageAddress(BrandGroup group);
// The edition's display name (14, 18 and 20 share one); empty outside both groups.
std::string GetEditionName(std::int32_t code);

struct MeasurementProperty {
  std::string measurement_id;  // "G-" and ten upper-case letters and digits
  std::string api_secret;      // 22 letters, digits and "_"
};

// The property of the group in normal or debug mode; nothing when a value is missing or not of its form.
std::optional<MeasurementProperty> ReadMeasurementProperty(BrandGroup group, bool debug);

}  // namespace plx::webanalytics
