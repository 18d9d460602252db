// Loading, saving and reloading conditions from XML text in the script tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <pugixml.hpp>

#include "framework/strings/conversions.h"
#include "script/conditions/logical_conditions.h"
#include "script/context/contexts.h"

namespace plx::repository::testing {

// The first element of the document.
inline pugi::xml_node Parse(pugi::xml_document& document, const std::string& xml) {
  const pugi::xml_parse_result parsed = document.load_string(xml.c_str());
  EXPECT_TRUE(parsed) << parsed.description() << " in " << xml;
  return document.document_element();
}

// The container form of the scripts: "<condition>…</condition>" read as an and-list.
inline std::shared_ptr<ConditionAnd> LoadContainer(const std::string& children, ConditionContext& context) {
  pugi::xml_document document;
  auto list = std::make_shared<ConditionAnd>();
  list->Load(Parse(document, "<condition>" + children + "</condition>"), context);
  return list;
}

inline std::string Text(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// One condition element created through the context's factory, loaded from `xml`.
inline std::shared_ptr<ICondition> LoadOne(const std::string& xml, ConditionContext& context) {
  pugi::xml_document document;
  const pugi::xml_node element = Parse(document, xml);
  std::shared_ptr<ICondition> condition = CreateCondition(context, strings::to_wide_utf8(element.name()).c_str());
  condition->Load(element, context);
  return condition;
}

// The element a condition saves itself into.
inline std::string Saved(ICondition& condition) {
  pugi::xml_document document;
  pugi::xml_node element = document.append_child("x");
  condition.Save(element);
  return Text(element);
}

// `xml` loads and saves as `saved`, and the saved form loads and saves as itself.
inline void ExpectSavedAs(const std::string& xml, const std::string& saved, ConditionContext& context) {
  const std::string first = Saved(*LoadOne(xml, context));
  EXPECT_EQ(first, saved) << xml;
  EXPECT_EQ(Saved(*LoadOne(first, context)), first);
}

}  // namespace plx::repository::testing
