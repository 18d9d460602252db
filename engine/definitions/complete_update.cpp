#include "engine/definitions/complete_update.h"

#include <sstream>

#include "base/files/operations/file_content.h"
#include "base/files/operations/file_operations.h"
#include "base/helpers/file_content.h"
#include "base/log/front_end.h"
#include "engine/state/mervik_state.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "script/actions/actions_factory.h"
#include "platform/base/wide.h"

namespace plx::mervik {

namespace {

log::LogSite Site(int line) { return log::LogSite("repactions", "B81C4E27", line); }

bool IsEnginePart(const std::wstring& part) {
  for (const wchar_t* known : {L"setup", L"program", L"vps", L"vusk2"}) {
    if (platform::iequals(part, known)) return true;
  }
  return false;
}

// Per part, the lists of a parsed file; a list without "part" is dropped.
std::map<std::wstring, ActionList> ParseLists(const pugi::xml_document& document, MervikState& state) {
  std::map<std::wstring, ActionList> lists;
  for (const pugi::xml_node list : document.child("actions").children("action-list")) {
    const pugi::xml_attribute part = list.attribute("part");
    if (!part) continue;
    repository::ParseActionList(list, lists[strings::to_wide_utf8(part.value())], state);
  }
  return lists;
}

}  // namespace

std::wstring CompleteUpdatePath(MervikState& state) {
  return state.mSymbols.ExpandPath(L"%SETUPPATH%", L"CompleteUpdate.xml");
}

void SavePostUpdateList(MervikState& state, const ProductDefinition& definitions) {
  const std::wstring path = CompleteUpdatePath(state);
  std::map<std::wstring, ActionList> lists;
  bool damaged = false;
  try {
    const std::vector<std::uint8_t> bytes = files::get_file_content(path);
    pugi::xml_document document;
    damaged = !document.load_buffer(bytes.data(), bytes.size());
    if (!damaged) lists = ParseLists(document, state);
  } catch (const exceptions::detail::base&) {
    // a missing or unreadable file starts from no lists
  }
  // The deferred actions of a file that does not parse are kept for a look instead of being overwritten.
  if (damaged) files::move_file(path, path + L".bad", true, 10);

  for (const std::shared_ptr<repository::IAction>& action : state.mPostUpdateList) {
    std::wstring part = repository::Generic(*action).mPart;
    if (!IsEnginePart(part)) part = definitions.GetPartOfGroup(part);
    const auto found = lists.find(part);
    if (found != lists.end()) {
      ActionList& list = found->second;
      for (auto old = list.begin(); old != list.end();) {
        if (action->IsEqual(*old, state)) {
          log::Debug(Site(__LINE__), L"PerformUpdate: the action '{}' was removed from previous post-update list for part '{}'",
                     (*old)->ToXmlString(), part);
          old = list.erase(old);
        } else {
          ++old;
        }
      }
      if (list.empty()) lists.erase(found);
    }
    lists[part].push_back(action);
  }

  pugi::xml_document document;
  pugi::xml_node root = document.append_child("actions");
  for (const auto& [part, list] : lists) {
    pugi::xml_node element = root.append_child("action-list");
    element.append_attribute("part").set_value(strings::to_narrow_utf8(part).c_str());
    repository::SaveActionList(list, element);
  }
  std::ostringstream text;
  document.save(text, "\t", pugi::format_indent, pugi::encoding_utf8);
  const std::string bytes = text.str();
  // Written beside the file and renamed over it: a reader sees the old list or the new one, never a part.
  const std::wstring temporary = path + L".tmp";
  bool saved = false;
  try {
    files::set_file_content(temporary, bytes.data(), bytes.size(), files::content_create_always);
    saved = files::move_file(temporary, path, true, 10);
  } catch (const exceptions::detail::base&) {
  }
  if (!saved) {
    files::delete_file(temporary, 1);
    throw exceptions::error(exceptions::error_formatted, -1, L"Action list cannot be saved to '{}' file!", path);
  }
}

ActionList ReadCompleteUpdate(MervikState& state) {
  const std::wstring path = CompleteUpdatePath(state);
  pugi::xml_document document;
  try {
    const std::vector<std::uint8_t> bytes = files::get_file_content(path);
    if (!document.load_buffer(bytes.data(), bytes.size())) {
      // A file no run can read would only be met again at every start.
      files::delete_file(path, 1);
      throw exceptions::error(ERROR_INVALID_DATA, "malformed");
    }
  } catch (const exceptions::detail::base&) {
    throw exceptions::error(exceptions::error_formatted, -1, L"PerformCompleteUpdate: unable to open file '{}'!", path);
  }
  ActionList all;
  for (auto& [part, list] : ParseLists(document, state)) {
    for (const auto& action : list) {
      if (auto* generic = dynamic_cast<repository::ActionGeneric*>(action.get())) generic->mPart = part;
      all.push_back(action);
    }
  }
  repository::OrderActions(all);
  files::delete_file(path, 1);
  if (all.empty()) throw exceptions::error(-1, "PerformCompleteUpdate action list is empty!");
  return all;
}

}  // namespace plx::mervik
