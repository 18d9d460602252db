#include "ui/window/attributes/conditions/conditions.h"

#include <vector>

#include "ui/window/attributes/element_queries.h"

namespace plx::ui::attributes {

namespace {

constexpr std::wstring_view kConfigPrefix = L"config:";
constexpr std::wstring_view kValueMark = L":value";

std::vector<std::wstring_view> Split(std::wstring_view text, std::wstring_view separator, bool keep_empty) {
  std::vector<std::wstring_view> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    const std::wstring_view part = text.substr(from, at == std::wstring_view::npos ? std::wstring_view::npos
                                                                                   : at - from);
    if (keep_empty || !part.empty()) parts.push_back(part);
    if (at == std::wstring_view::npos) return parts;
    from = at + separator.size();
  }
}

// "PATH==VALUE" or "PATH!=VALUE" against the provider's value; the running result when it cannot tell.
bool EvaluateConfig(std::wstring_view text, HELEMENT element, bool running, ConfigProvider& provider) {
  const bool equality = text.find(L"==") != std::wstring_view::npos;
  const std::vector<std::wstring_view> parts = Split(text, equality ? L"==" : L"!=", true);
  if (parts.size() != 2) return running;
  const std::optional<std::wstring> context = Attribute(element, "rw_context");
  const std::wstring path(parts[0]);
  std::unique_ptr<ConfigAccessor> accessor =
      provider.CreateAccessor(element, 0, context ? context->c_str() : nullptr, path.c_str());
  if (!accessor || accessor->GetStatus() != 0) return running;
  const std::wstring value = ValueText(accessor->value);
  const bool matches = parts[1] == L"null" ? value.empty() : value == parts[1];
  if (equality ? !matches : matches) return false;
  return running;
}

// One part of a selector list: a selector that must match, or a control value compared with a text.
bool PartHolds(std::wstring_view part, HELEMENT root) {
  const std::size_t mark = part.find(kValueMark);
  if (mark == std::wstring_view::npos) return static_cast<bool>(FindInDocumentOrFrames(root, std::wstring(part)));
  const std::wstring_view tail = part.substr(mark + kValueMark.size());
  if (tail.size() < 2) return false;
  const htmlayout::dom_element control = FindInDocumentOrFrames(root, std::wstring(part.substr(0, mark)));
  if (!control) return false;
  HL_VALUE value{HL_T_UNDEFINED, 0, 0.0, nullptr};
  if (HTMLayoutControlGetValue(control.get(), &value) != HL_OK) value = {HL_T_UNDEFINED, 0, 0.0, nullptr};
  const bool equal = ValueText(value) == tail.substr(2);
  return tail.substr(0, 2) == L"==" ? equal : !equal;
}

}  // namespace

bool EvaluateExpression(std::wstring_view expression, HELEMENT element, HELEMENT root, bool running,
                        AttributeServices& services) {
  const bool negate = !expression.empty() && expression.front() == L'!';
  const std::wstring_view rest = negate ? expression.substr(1) : expression;
  if (rest.size() > 2 && rest.ends_with(L"()")) {
    if (const std::optional<bool> answer = services.EvaluateCondition(std::wstring(rest), element))
      running = *answer;
  } else if (rest.starts_with(kConfigPrefix)) {
    if (ConfigProvider* provider = services.GetConfigProvider())
      running = EvaluateConfig(rest.substr(kConfigPrefix.size()), element, running, *provider);
  } else {
    for (std::wstring_view part : Split(rest, L",", false))
      if (!PartHolds(part, root)) {
        running = false;
        break;
      }
  }
  return negate ? !running : running;
}

void ApplyConditions(HELEMENT element, HELEMENT root, AttributeServices& services) {
  bool running = true;
  if (const std::optional<std::wstring> show = Attribute(element, "show_when"); show && !show->empty()) {
    running = EvaluateExpression(*show, element, root, running, services);
    HTMLayoutSetStyleAttribute(element, "visibility", running ? L"visible" : L"collapse");
  }
  if (const std::optional<std::wstring> enable = Attribute(element, "enable_when"); enable && !enable->empty()) {
    running = EvaluateExpression(*enable, element, root, running, services);
    HTMLayoutSetElementState(element, running ? 0 : STATE_DISABLED, running ? STATE_DISABLED : 0, TRUE);
  }
}

void EvaluateConditionsUnder(HELEMENT root, bool deep, AttributeServices& services) {
  for (const htmlayout::dom_element& candidate : CollectMatching(root, L"*[enable_when],*[show_when]", deep))
    ApplyConditions(candidate.get(), root, services);
}

}  // namespace plx::ui::attributes
