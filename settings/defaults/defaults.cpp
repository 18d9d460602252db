#include "settings/defaults/defaults.h"

#include <iterator>
#include <mutex>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"

namespace plx::settings {

namespace {

log::LogSite site(int line) { return log::LogSite("settings", "D3FA0122", line); }

struct framework_row {
  const wchar_t* path;
  bool is_text;
  std::int32_t number;
  const wchar_t* text;
};

#define PLX_DEFAULT_INT(path, number) {path, false, number, nullptr},
#define PLX_DEFAULT_TEXT(path, text) {path, true, 0, text},
constexpr framework_row k_rows[] = {
#include "settings/defaults/framework_defaults.inc"
};
#undef PLX_DEFAULT_INT
#undef PLX_DEFAULT_TEXT

settings_lite::Value row_value(const framework_row& row) {
  if (row.is_text) return settings_lite::Value(std::wstring(row.text));
  return settings_lite::Value(row.number);
}

}  // namespace

std::size_t FrameworkDefaultRowCount() { return std::size(k_rows); }

Defaults::Defaults(DefaultsMap& map, DefaultAdded default_added)
    : map_(map), default_added_(std::move(default_added)) {}

void Defaults::AddFrameworkDefault(const PropertyPath& path, const settings_lite::Value& value) {
  if (!map_.Insert(path, value)) throw exceptions::property_error(-1, "attempted to add a default twice");
}

void Defaults::FillFrameworkDefaults(DefaultsBuilder builder) {
  // A repeated key is a fault of the data, not of the module: it is logged and the first default stays.
  const auto add = [this](const PropertyPath& path, const settings_lite::Value& value) {
    try {
      AddFrameworkDefault(path, value);
    } catch (const exceptions::property_error& error) {
      log::Error(site(__LINE__), error, "Default of property '{}' ignored", path.Text());
    }
  };
  for (const framework_row& row : k_rows) add(PropertyPath(row.path), row_value(row));
  if (builder) {
    std::shared_ptr<ProductDefaults> product;
    try {
      builder(product);
    } catch (const std::exception& error) {
      log::Error(site(__LINE__), error, "Exception while building the product defaults");
    }
    if (product) {
      for (const auto& [text, value] : *product) add(PropertyPath(text), value);
    }
  }
  add(PropertyPath(L"pxdef://config/PrinterMonitor/Enabled"), settings_lite::Value(std::int32_t{1}));
}

std::int32_t Defaults::AddDefault(const PropertyPath& path, const settings_lite::Value& value) {
  if (default_added_) default_added_(path, value);
  return map_.Set(path, value) ? 183 : 0;
}

std::int32_t Defaults::RemoveDefault(const PropertyPath& path) { return map_.Remove(path) ? 0 : 1168; }

template <class T, class Convert>
bool Defaults::try_get(const PropertyPath& path, T& value, Convert convert) {
  try {
    if (const auto found = map_.Find(path)) {
      value = convert(*found);
      return true;
    }
  } catch (const exceptions::error&) {
    // A default of a kind that does not convert counts as none.
  }
  report_missing(path);
  return false;
}

void Defaults::report_missing(const PropertyPath& path) {
  {
    const std::shared_lock<std::shared_mutex> guard(reported_lock_);
    if (reported_.contains(path)) return;
  }
  log::Debug(site(__LINE__), "Property '{}' has no entry in defaults map.", path.Text());
  const std::unique_lock<std::shared_mutex> guard(reported_lock_);
  reported_.insert(path);
}

bool Defaults::TryGetDefaultInt32(const PropertyPath& path, std::int32_t& value) {
  return try_get(path, value, [](const settings_lite::Value& found) { return found.ToInt32(); });
}

bool Defaults::TryGetDefaultInt64(const PropertyPath& path, std::int64_t& value) {
  return try_get(path, value, [](const settings_lite::Value& found) { return found.ToInt64(); });
}

bool Defaults::TryGetDefaultString(const PropertyPath& path, std::wstring& value) {
  return try_get(path, value, [](const settings_lite::Value& found) { return found.ToWString(); });
}

}  // namespace plx::settings
