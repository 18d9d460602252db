#include "ui/window/attributes/bindings/value_bindings.h"

#include <memory>

#include "ui/window/attributes/element_queries.h"

namespace plx::ui::attributes {

namespace {

std::unique_ptr<ConfigAccessor> BoundAccessor(HELEMENT element, ConfigProvider& provider,
                                              const std::wstring& context_id) {
  const std::wstring context = Attribute(element, "rw_context").value_or(context_id);
  return provider.CreateAccessor(element, 0, context.c_str(), nullptr);
}

bool IsSaveable(HELEMENT element) {
  BOOL enabled = FALSE;
  if (HTMLayoutIsElementEnabled(element, &enabled) != HL_OK) enabled = FALSE;
  return (enabled || HasAttribute(element, "save_when_disabled")) && !HasAttribute(element, "read_only");
}

}  // namespace

DWORD LoadBoundValue(HELEMENT element, ConfigProvider* provider, const std::wstring& context_id) {
  if (!HasAttribute(element, "RW") || !provider) return 0;
  std::unique_ptr<ConfigAccessor> accessor = BoundAccessor(element, *provider, context_id);
  if (!accessor) return 0;
  DWORD error = accessor->GetStatus();
  if (error == 0) error = accessor->LoadIntoElement(element);
  return error;
}

DWORD LoadBoundValues(HELEMENT root, bool deep, const BindingStep& load) {
  DWORD last = 0;
  for (const htmlayout::dom_element& element : CollectMatching(root, L"*[RW]", deep))
    if (const DWORD error = load(element.get()); error != 0) last = error;
  return last;
}

DWORD SaveBoundValue(HELEMENT element, ConfigProvider* provider, const std::wstring& context_id) {
  if (!provider) return kNoConfigProvider;
  std::unique_ptr<ConfigAccessor> accessor = BoundAccessor(element, *provider, context_id);
  if (!accessor) return kNoConfigAccessor;
  if (!accessor->SaveFromElement(element)) accessor->OnSaveFailed();
  return 0;
}

DWORD SaveBoundValues(HELEMENT root, const BindingStep& save) {
  DWORD result = 0;
  for (const htmlayout::dom_element& element : CollectMatching(root, L"*[RW]", true))
    if (IsSaveable(element.get()) && save(element.get()) != 0) result = kBindingsNotSaved;
  return result;
}

}  // namespace plx::ui::attributes
