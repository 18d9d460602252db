// The element queries the page attribute language shares: attribute texts, a typed value as text, the
// collection of the elements that carry an attribute under a root, and the search of a selector in a
// document and in the documents of its frames.
//
// Threading: the GUI thread of the window that holds the elements.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/htmlayout.h"
#include "platform/htmlayout_sdk.h"

namespace plx::ui::attributes {

// The attribute's value; none when the element lacks it.
std::optional<std::wstring> Attribute(HELEMENT element, const char* name);
bool HasAttribute(HELEMENT element, const char* name);

// A typed value as the page compares it: a string as it stands, a bool "true" or "false", an integer in
// decimal, a float as "%g"; null and undefined values are empty.
std::wstring ValueText(const HL_VALUE& value);

// The elements matching `selector`: with `deep`, `root` itself and every descendant (the walk goes on into
// the documents of frames), each tested on its own; without, the engine's selection of the descendants of
// `root` in its document. The handles are held.
std::vector<htmlayout::dom_element> CollectMatching(HELEMENT root, const wchar_t* selector, bool deep);

// The first element under `root` that matches `selector`: in the root's own document, else in the
// document of every frame under it, depth first through nested frames. Null when none matches or the
// selector does not parse.
htmlayout::dom_element FindInDocumentOrFrames(HELEMENT root, const std::wstring& selector);

}  // namespace plx::ui::attributes
