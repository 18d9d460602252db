// [RW] bindings of form elements to the application's configuration: loading puts the configured values
// into the bound elements, saving stores the values of the enabled (or [save_when_disabled]) elements that
// are not [read_only]. The binding context is the element's "rw_context", else the window's context id.
//
// Results: LoadBoundValue the accessor's error (0 without attribute, provider or accessor); SaveBoundValue
// 10 without a provider, 11 without an accessor, else 0; SaveBoundValues 1301 when any save failed.
//
// Threading: the GUI thread of the window that holds the elements.
#pragma once

#include <functional>
#include <string>

#include "platform/htmlayout.h"
#include "ui/window/attributes/bindings/config_provider.h"

namespace plx::ui::attributes {

inline constexpr DWORD kNoConfigProvider = 10;
inline constexpr DWORD kNoConfigAccessor = 11;
inline constexpr DWORD kBindingsNotSaved = 1301;

// One element or one window's operation on it (a derived window may replace the window's).
using BindingStep = std::function<DWORD(HELEMENT)>;

DWORD LoadBoundValue(HELEMENT element, ConfigProvider* provider, const std::wstring& context_id);
// `load` on every [RW] element under `root` (`root` and the documents of frames too when `deep`); the last
// non-zero result, else 0.
DWORD LoadBoundValues(HELEMENT root, bool deep, const BindingStep& load);

DWORD SaveBoundValue(HELEMENT element, ConfigProvider* provider, const std::wstring& context_id);
// `save` on every saveable [RW] element of the deep collection under `root`; 1301 when any result was not
// 0, else 0.
DWORD SaveBoundValues(HELEMENT root, const BindingStep& save);

}  // namespace plx::ui::attributes
