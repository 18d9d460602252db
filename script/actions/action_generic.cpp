#include "script/actions/action.h"

#include <sstream>

#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "platform/base/wide.h"
#include "script/actions/actions_factory.h"
#include "script/conditions/logical_conditions.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "3C81F0A2", line); }

struct StartTypeName {
  StartType type;
  const wchar_t* text;
};
constexpr StartTypeName kStartTypes[] = {
    {StartType::Auto, L"Auto"},
    {StartType::Immediately, L"Immediately"},
    {StartType::PostUpdate, L"PostUpdate"},
    {StartType::Regularly, L"Regularly"},
};

std::shared_ptr<ICondition> LoadContainer(const pugi::xml_node& element, ActionContext& context) {
  auto list = std::make_shared<ConditionAnd>();
  list->Load(element, context);
  return list;
}

void SaveContainer(pugi::xml_node& element, const char* name, const std::shared_ptr<ICondition>& condition) {
  if (!condition) return;
  condition->Save(element.append_child(name).append_child(pugi::node_element));
}

}  // namespace

namespace action_xml {

bool ChildText(const pugi::xml_node& element, const char* name, std::wstring& out) {
  const pugi::xml_node child = element.child(name);
  if (!child) return false;
  out = strings::to_wide_utf8(child.child_value());
  return true;
}

void AppendChild(pugi::xml_node& element, const char* name, const std::wstring& text) {
  pugi::xml_node child = element.append_child(name);
  if (!text.empty()) child.append_child(pugi::node_pcdata).set_value(strings::to_narrow_utf8(text).c_str());
}

bool IsTrue(const std::wstring& text) {
  if (text.empty()) return false;
  const wchar_t c = text[0];
  return c == L'1' || c == L't' || c == L'T' || c == L'y' || c == L'Y';
}

}  // namespace action_xml

void ActionGeneric::LoadCommon(pugi::xml_node element, ActionContext& context) {
  if (const pugi::xml_node condition = element.child("condition")) mCondition = LoadContainer(condition, context);
  if (const pugi::xml_node post = element.child("post-condition")) mPostCondition = LoadContainer(post, context);

  std::wstring text;
  if (action_xml::ChildText(element, "action-start-type", text)) {
    bool known = false;
    for (const StartTypeName& entry : kStartTypes) {
      if (platform::iequals(text, entry.text)) {
        mStartType = entry.type;
        known = true;
        break;
      }
    }
    if (!known) log::Error(Site(__LINE__), "'action-start-type' element includes invalid CDATA!");
  }

  const std::uint32_t order = element.attribute("order").as_uint();
  if (order != 0) {
    mOrder = order;
  } else {
    log::Error(Site(__LINE__), "Action element does not include valid order!");
  }
  if (const pugi::xml_node important = element.child("important")) mImportant = important.text().as_bool();
  if (const pugi::xml_node timeout = element.child("timeout")) mTimeout = timeout.text().as_uint();
  if (const pugi::xml_node retries = element.child("retries")) mRetries = retries.text().as_uint();
}

void ActionGeneric::SaveCommon(pugi::xml_node element) {
  SaveContainer(element, "condition", mCondition);
  SaveContainer(element, "post-condition", mPostCondition);
  const wchar_t* start = nullptr;
  for (const StartTypeName& entry : kStartTypes) {
    if (entry.type == mStartType) start = entry.text;
  }
  if (start) {
    action_xml::AppendChild(element, "action-start-type", start);
  } else {
    log::Error(Site(__LINE__), "mStartType member has unknown value!");
  }
  if (mOrder != 0) element.append_attribute("order").set_value(mOrder);
  if (mImportant) element.append_child("important").append_child(pugi::node_pcdata).set_value("true");
  if (mTimeout != 0xFFFFFFFF) element.append_child("timeout").append_child(pugi::node_pcdata).set_value(std::to_string(mTimeout).c_str());
  if (mRetries != 0) element.append_child("retries").append_child(pugi::node_pcdata).set_value(std::to_string(mRetries).c_str());
}

std::wstring ActionGeneric::ToXmlString() {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("root");
  Save(root);
  std::ostringstream out;
  root.print(out, "\t", pugi::format_raw, pugi::encoding_utf8, 0);
  return strings::to_wide_utf8(out.str());
}

void ActionGeneric::AddToPostUpdateList(ActionContext& context) {
  if (mStartType == StartType::Regularly) {
    log::Warning(Site(__LINE__), L"Action '{}' was not inserted into the post-update list because it's regular action.",
                 ToXmlString());
    return;
  }
  pugi::xml_document document;
  pugi::xml_node element = document.append_child(pugi::node_element);
  Save(element);
  std::shared_ptr<IAction> copy = CreateAction(context, xml::Name(element).c_str());
  copy->Load(element, context);
  ActionGeneric& generic = Generic(*copy);
  generic.mCondition.reset();
  generic.mPostCondition.reset();
  generic.mPart = mPart;
  generic.mStartType = StartType::Immediately;
  context.mPostUpdateList.push_back(copy);
  log::Notice(Site(__LINE__), L"Action '{}' was inserted into the post-update list.", copy->ToXmlString());
}

}  // namespace plx::repository
