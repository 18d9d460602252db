// The validity checks that store operations apply to a path, and the handling of the brand's obsolete
// store and scheme words.
#include "base/diagnostics/reports.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/property_path.h"
#include "framework/strings/conversions.h"

namespace plx::settings {

namespace {

constexpr std::wstring_view k_obsolete_location = L"rider5";
constexpr std::wstring_view k_obsolete_config_scheme = L"zirazozu";
constexpr std::wstring_view k_obsolete_definition_scheme = L"plioxdef";

// The message is `prefix` followed by the path text.
[[noreturn]] void refuse(int code, const char* prefix, const std::wstring& text) {
  throw exceptions::property_error(code, (prefix + strings::ToUtf8(text)).c_str());
}

// The word is obsolete only as a location of the configuration store; the same location in another
// store is left alone.
bool has_obsolete_location(const PropertyPath& path) {
  return path.GetStoreType() == ConfigurationStore && path.Location() == k_obsolete_location;
}

void report_obsolete(const std::wstring& text) {
  const std::string message = fmt::format("DoradPropertyPath invoked with obsolete path \"{}\"", strings::ToUtf8(text));
  exceptions::dump::raise_report(message.c_str(), exceptions::dump::kind::standard);
}

}  // namespace

// Returns the text only if the store is known, the location is set, and a key comes with a
// section. A location alone passes here, though Validate refuses it.
std::wstring PropertyPath::ValidText() const {
  if (type_ == UnknownStore || Location().empty() || (Section().empty() && !Key().empty())) {
    refuse(4317, "Path is not valid: ", Text());
  }
  return Text();
}

// Stricter than ValidText: a section is required and line breaks are refused, but the key may be
// empty. The store is checked first, so an unknown store is named as the cause even if other parts
// are empty too.
void PropertyPath::Validate() const {
  if (type_ == UnknownStore) refuse(87, "Invalid store specified: ", Text());
  if (Location().empty() || Section().empty()) refuse(87, "Location nor section cannot be empty: ", Text());
  if (Text().find_first_of(L"\r\n") != std::wstring::npos) refuse(87, "Illegal characters in path: ", Text());
}

// Compares the whole section, case included, so a section that merely contains one of these words
// passes.
void PropertyPath::CheckNoWildcards() const {
  if (Section() == L"***TaskGUID***" || Section() == L"***ProviderINI***") {
    throw exceptions::property_error(87, "Property path should have its wildcards already substituted");
  }
}

// Rewrites the path in place, so a second call finds nothing to report. Each text is taken before
// its change, so that the report shows the obsolete form; ValidText throws for an invalid path,
// which leaves that part unchanged.
void PropertyPath::WarnObsoletePath() {
  const log::LogSite site("whitelabel", "5C0E7A22", __LINE__);
  if (has_obsolete_location(*this)) {
    const std::wstring text = ValidText();
    log::Warning(site, L"Attempted to use company-specific property path: {}. Please update 'rider5' to 'settings",
                 text);
    report_obsolete(text);
    SetLocation(L"settings");
  }
  if (Scheme() == k_obsolete_config_scheme) {
    // Taken afresh, so a location replaced above already appears here as "settings".
    const std::wstring text = ValidText();
    log::Warning(site, L"Attempted to use company-specific property schema: {}. Please update it to pxcfg://", text);
    report_obsolete(text);
    SetScheme(L"pxcfg");
  }
  if (Scheme() == k_obsolete_definition_scheme) {
    const std::wstring text = ValidText();
    log::Warning(site, L"Attempted to use company-specific property schema: {}. Please update it to pxdef://", text);
    report_obsolete(text);
    SetScheme(L"pxdef");
  }
}

namespace {

bool is_obsolete(const PropertyPath& path) {
  return has_obsolete_location(path) || path.Scheme() == k_obsolete_config_scheme ||
         path.Scheme() == k_obsolete_definition_scheme;
}

void warn_obsolete(const std::string& message) {
  // The message is passed as an argument because a path may contain braces, which would be read as
  // format fields.
  log::Warning(log::LogSite("whitelabel", "5C0E7A22", __LINE__), "{}", message);
  exceptions::dump::raise_report(message.c_str(), exceptions::dump::kind::standard);
}

}  // namespace

// Unlike WarnObsoletePath, this leaves the path unchanged and reports once, even if both location
// and scheme are obsolete. It uses Text, so the checks of ValidText do not apply.
void WarnIfObsoletePath(const PropertyPath& path, std::string_view operation) {
  if (!is_obsolete(path)) return;
  warn_obsolete(fmt::format("Detected obsolete path \"{}\" during {}", strings::ToUtf8(path.Text()), operation));
}

void WarnIfObsoleteRegistration(const PropertyPath& path, std::string_view operation) {
  if (!is_obsolete(path)) return;
  warn_obsolete(fmt::format("{} invoked with obsolete path \"{}\"", operation, strings::ToUtf8(path.Text())));
}

}  // namespace plx::settings
