// The action of an install script: one XML element whose name is the kind and whose child elements carry
// its parameters, created by name through the context's factory, loaded once and run any number of times.
// ActionGeneric holds what every action has: its condition, post-condition, order, start type, importance,
// time-out, retries and the part that owns it, and defers a copy of itself to the post-update run.
//
// Actions are made with std::make_shared of their concrete class and held through std::shared_ptr<IAction>;
// the interface has no virtual destructor, so nothing may delete through it.
//
// Threading: one thread, the one that runs the engine's operation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "base/helpers/string_helpers.h"
#include "script/conditions/condition.h"

namespace plx::repository {

class ActionContext;

class IAction {
 public:
  virtual const wchar_t* GetName() = 0;
  virtual void Load(pugi::xml_node element, ActionContext& context) = 0;
  // Renames the element to GetName() and writes the action into it.
  virtual void Save(pugi::xml_node element) = 0;
  // 0 or a Windows error code.
  virtual std::int32_t Execute(ActionContext& context) = 0;
  // The progress text; empty for an action without one.
  virtual std::wstring GetDescription(ActionContext&) { return {}; }
  virtual bool IsEqual(std::shared_ptr<IAction> other, ActionContext& context) = 0;
  // The action as one line of XML, for log lines.
  virtual std::wstring ToXmlString() = 0;

 protected:
  ~IAction() = default;
};

enum class StartType : std::uint32_t {
  Auto = 1,
  Immediately = 2,
  PostUpdate = 3,
  Regularly = 4,
};

class ActionGeneric : public IAction {
 public:
  std::wstring ToXmlString() override;

  // The common children; every Load calls LoadCommon first, every Save calls SaveCommon last.
  void LoadCommon(pugi::xml_node element, ActionContext& context);
  void SaveCommon(pugi::xml_node element);
  // Appends a copy (loaded through the context's factory, no conditions, start type Immediately, the same
  // part) to the context's post-update list; a Regularly action is refused with a warning. Errors of the
  // factory and of the copy's Load propagate.
  void AddToPostUpdateList(ActionContext& context);
  // A text of the engine module's string table in `language` (1033 for 0), falling back to English; empty
  // when neither holds it.
  static std::wstring LoadDescriptionText(std::uint32_t id, std::uint16_t language);

  std::shared_ptr<ICondition> mCondition;
  std::shared_ptr<ICondition> mPostCondition;
  std::uint32_t mOrder = 0;
  StartType mStartType = StartType::Auto;
  bool mImportant = false;
  std::uint32_t mTimeout = 0xFFFFFFFF;
  std::uint32_t mRetries = 0;
  std::wstring mPart;

 protected:
  ~ActionGeneric() = default;
};

// The system's message text for a Windows error code (language 1033, trailing white space removed), or the
// code in decimal when the system has none.
std::wstring GetSystemErrorText(std::uint32_t code);

// A description template as Windows writes it ("%s" a wide text) in the form of base/helpers FormatW ("%ls").
std::wstring WideFormatTemplate(const std::wstring& text);

// The template of `id` in the context's language formatted with the texts; empty for an empty template.
template <class... Texts>
std::wstring FormatDescription(std::uint32_t id, std::uint16_t language, const Texts&... texts) {
  const std::wstring form = WideFormatTemplate(ActionGeneric::LoadDescriptionText(id, language));
  if (form.empty()) return {};
  std::wstring out;
  strings::FormatW(out, form.c_str(), std::wstring(texts).c_str()...);
  return out;
}

// The parameter texts of action elements: the first text or CDATA child of the named child element.
namespace action_xml {
// Nothing when the element has no such child; an empty text when the child has no text.
bool ChildText(const pugi::xml_node& element, const char* name, std::wstring& out);
void AppendChild(pugi::xml_node& element, const char* name, const std::wstring& text);
// Begins with 1, t, T, y or Y.
bool IsTrue(const std::wstring& text);
}  // namespace action_xml

}  // namespace plx::repository
