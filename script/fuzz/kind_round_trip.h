// The round trip of the kind fuzz targets: each child element of the document is made by the context's
// factory for `Kind` (conditions or actions), loaded and saved, and the saved form read back must save the
// same again; a difference aborts. Nothing is evaluated or run.
//
// Threading: the fuzzer's one thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "script/context/contexts.h"

namespace plx::repository::fuzzing {

template <typename Kind>
std::string SaveText(Kind& made) {
  pugi::xml_document document;
  made.Save(document.append_child("x"));
  std::ostringstream out;
  document.document_element().print(out, "", pugi::format_raw);
  return out.str();
}

// `create` makes the object for an element name through the context's factory.
template <typename Create>
void RoundTripChildren(const std::uint8_t* data, std::size_t size, plx::repository::ActionContext& context,
                       Create create) {
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return;
  auto load = [&](pugi::xml_node element) {
    auto made = create(plx::strings::to_wide_utf8(element.name()));
    made->Load(element, context);
    return made;
  };
  for (pugi::xml_node element : document.document_element().children()) {
    if (element.type() != pugi::node_element) continue;
    std::string first;
    try {
      first = SaveText(*load(element));
    } catch (const plx::exceptions::detail::base&) {
      continue;  // unknown kinds and missing or malformed parameters
    }
    pugi::xml_document again;
    if (!again.load_string(first.c_str())) std::abort();
    const std::string second = SaveText(*load(again.document_element()));
    pugi::xml_document third;
    if (!third.load_string(second.c_str())) std::abort();
    if (SaveText(*load(third.document_element())) != second) std::abort();
  }
}

}  // namespace plx::repository::fuzzing
