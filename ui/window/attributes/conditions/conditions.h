// The enable_when and show_when conditions of page elements: each condition text is evaluated against a
// running result that starts true for every element and is carried from show_when into enable_when, then
// applied (show_when: style "visibility" visible or collapse; enable_when: the disabled state).
//
// A condition text, after an optional leading "!" that inverts the result:
//   "name()"              the application's evaluator answers (AttributeServices::EvaluateCondition);
//   "config:PATH==VALUE"  with a configuration provider, false unless the value at PATH is VALUE
//   "config:PATH!=VALUE"  ("null" stands for an empty value); else the result is unchanged;
//   "SEL,SEL:value==TEXT" selectors separated by commas (empty parts dropped): false when one matches
//                         nothing (in the root's document, then in its frames' documents); with ":value" the
//                         control value of the match must equal TEXT ("==") or differ from it (any other
//                         two characters); fewer than two characters after ":value" make it false.
//
// Threading: the GUI thread of the window that holds the elements.
#pragma once

#include <string_view>

#include "platform/htmlayout.h"
#include "ui/window/attributes/attribute_services.h"

namespace plx::ui::attributes {

// The running result after the condition `expression` of `element`; selectors are searched under `root`.
bool EvaluateExpression(std::wstring_view expression, HELEMENT element, HELEMENT root, bool running,
                        AttributeServices& services);

// Evaluates and applies the show_when, then the enable_when of `element`.
void ApplyConditions(HELEMENT element, HELEMENT root, AttributeServices& services);

// Every element under `root` with a condition (with `deep`, `root` itself and every descendant, frames'
// documents included; without, the engine's selection in the root's document).
void EvaluateConditionsUnder(HELEMENT root, bool deep, AttributeServices& services);

}  // namespace plx::ui::attributes
