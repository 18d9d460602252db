#include "script/actions/extract_actions.h"

#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/wide.h"
#include "script/conditions/xml_text.h"
#include "script/context/contexts.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "5B0E2D71", line); }

constexpr std::uint32_t kExtractingFile = 25504;
constexpr std::uint32_t kReplacingFiles = 25503;

}  // namespace

void ActionExtractFile::Load(pugi::xml_node element, ActionContext& context) {
  LoadCommon(element, context);
  if (!action_xml::ChildText(element, "group-name", mGroupName)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'group-name' element!", std::wstring(GetName()));
  }
  if (!action_xml::ChildText(element, "source", mSource)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'source' element!", std::wstring(GetName()));
  }
  if (!action_xml::ChildText(element, "destination", mDestination)) {
    log::Error(Site(__LINE__), L"'{}' element does not include valid 'destination' element!", std::wstring(GetName()));
  }
}

void ActionExtractFile::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  action_xml::AppendChild(element, "group-name", mGroupName);
  action_xml::AppendChild(element, "source", mSource);
  action_xml::AppendChild(element, "destination", mDestination);
  SaveCommon(element);
}

std::int32_t ActionExtractFile::Execute(ActionContext&) {
  throw exceptions::fatal("ExtractFile action is not implemented yet!");
}

std::wstring ActionExtractFile::GetDescription(ActionContext& context) {
  if (ActionGeneric::LoadDescriptionText(kExtractingFile, context.mLanguage).empty()) return {};
  return FormatDescription(kExtractingFile, context.mLanguage,
                           files::get_file_name(context.mSymbols.ExpandPath(mDestination)));
}

bool ActionExtractFile::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  const auto* that = dynamic_cast<ActionExtractFile*>(other.get());
  return that && platform::iequals(that->mGroupName, mGroupName) && platform::iequals(that->mDestination, mDestination);
}

void ActionCommit::Load(pugi::xml_node element, ActionContext& context) { LoadCommon(element, context); }

void ActionCommit::Save(pugi::xml_node element) {
  xml::SetName(element, GetName());
  SaveCommon(element);
}

std::int32_t ActionCommit::Execute(ActionContext& context) {
  if (context.mCommitted) return 0;
  context.mCommitted = true;
  try {
    context.mTransaction.Commit();
  } catch (const exceptions::detail::base& e) {
    return e.code();
  }
  return 0;
}

std::wstring ActionCommit::GetDescription(ActionContext& context) {
  return ActionGeneric::LoadDescriptionText(kReplacingFiles, context.mLanguage);
}

bool ActionCommit::IsEqual(std::shared_ptr<IAction> other, ActionContext&) {
  return dynamic_cast<ActionCommit*>(other.get()) != nullptr;
}

}  // namespace plx::repository
