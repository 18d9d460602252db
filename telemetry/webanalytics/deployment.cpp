/*
 * Answers questions about an edition code from one fixed table, and reads a brand group's
 * measurement id and API secret from the settings. A caller first turns the code into a group,
 * then uses the group for the page address and the property. A code outside the table gives no
 * group, no name and no property. The settings texts are checked for their form before they are
 * returned, so a failed read and a malformed value end alike, as no property.
 */
#include "telemetry/webanalytics/deployment.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "framework/settings/src/property/settings.h"
#include "platform/base/wide.h"

namespace plx::webanalytics {

namespace {

struct EditionRow {
  std::int32_t code;
  BrandGroup group;
  const char* name;
};

// FindEdition takes the first row with a matching code, so a code must stand here once; a second
// row with it would never be reached.
const EditionRow kEditions[] = {
    {1, BrandGroup::primary, "Dorad Free Antivirus"},
    {2, BrandGroup::primary, "Dorad Internet Security"},
    {3, BrandGroup::primary, "Dorad Premier Security"},
    {12, BrandGroup::primary, "Dorad Premium Security"},
    {14, BrandGroup::primary, "Dorad Business Security"},
    {18, BrandGroup::primary, "Dorad Business Security"},
    {19, BrandGroup::primary, "Dorad Ultimate"},
    {20, BrandGroup::primary, "Dorad Business Security"},
    {21, BrandGroup::primary, "Dorad One"},
    {22, BrandGroup::primary, "Dorad One Essential"},
    {15, BrandGroup::secondary, "Xal Free Antivirus"},
    {16, BrandGroup::secondary, "Xal Internet Security"},
    {17, BrandGroup::secondary, "Xal Business Security"},
};

// The result points into the static table and stays valid for the whole run; it is null for an
// unknown code, which both callers test.
const EditionRow* FindEdition(std::int32_t code) {
  const auto row = std::find_if(std::begin(kEditions), std::end(kEditions),
                                [code](const EditionRow& r) { return r.code == code; });
  return row == std::end(kEditions) ? nullptr : row;
}

std::string ReadText(const std::wstring& key) {
  try {
    const auto module = settings::AcquireSettingsModule();
    std::wstring value;
    // The module pointer is tested first, and a non-zero result counts as a failed read, whatever
    // was written to the value.
    if (module &&
        module->GetPropertyOrDefaultString(settings::PropertyPath(L"pxdef://config/Analytics.Ga4/" + key), &value) == 0) {
      return platform::to_utf8(value);
    }
  } catch (const std::exception&) {
    // No settings module: no property.
  }
  return {};
}

// The length test comes first, so the step past "G-" stays inside the text. The characters are
// taken as unsigned char because the cctype functions are undefined for negative values.
bool IsMeasurementId(const std::string& id) {
  return id.size() == 12 && id.compare(0, 2, "G-") == 0 &&
         std::all_of(id.begin() + 2, id.end(), [](unsigned char c) { return std::isupper(c) || std::isdigit(c); });
}

bool IsApiSecret(const std::string& secret) {
  return secret.size() == 22 &&
         std::all_of(secret.begin(), secret.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

BrandGroup GetBrandGroup(std::int32_t code) {
  const EditionRow* row = FindEdition(code);
  return row ? row->group : BrandGroup::none;
}

std::string GetGroupPageAddress(BrandGroup group) {
  switch (group) {
    case BrandGroup::primary:
      return "https://www.dorad.test/installation-complete";
    case BrandGroup::secondary:
      return "https://xal.dorad.test/installation-complete";
    default:
      return {};
  }
}

std::string GetEditionName(std::int32_t code) {
  const EditionRow* row = FindEdition(code);
  return row ? row->name : std::string();
}

std::optional<MeasurementProperty> ReadMeasurementProperty(BrandGroup group, bool debug) {
  // This must come first: the prefix below treats every group other than primary as secondary.
  if (group == BrandGroup::none) return std::nullopt;
  // Secondary in debug mode, for instance, reads "SecondaryDebugMeasurementId" and
  // "SecondaryDebugApiSecret".
  const std::wstring prefix = std::wstring(group == BrandGroup::primary ? L"Primary" : L"Secondary") + (debug ? L"Debug" : L"");
  MeasurementProperty property{ReadText(prefix + L"MeasurementId"), ReadText(prefix + L"ApiSecret")};
  if (!IsMeasurementId(property.measurement_id) || !IsApiSecret(property.api_secret)) return std::nullopt;
  return property;
}

}  // namespace plx::webanalytics
